#pragma once

#include <QString>

namespace ferrick::platform {

/// Plays short event sounds of the desktop's sound theme.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    /// Starts the theme's sound for the event id ("device-added" …) and
    /// returns at once; a sound that cannot be found or played is skipped.
    virtual void play(const QString &eventId) = 0;

protected:
    SoundPlayer() = default;
};

} // namespace ferrick::platform
