#pragma once

#include "Platform/SoundPlayer.h"

#include <QStringList>

namespace ferrick::platform {

/// Records the event ids played.
class FakeSoundPlayer final : public SoundPlayer
{
public:
    void play(const QString &eventId) override { played.append(eventId); }
    QStringList played;
};

} // namespace ferrick::platform
