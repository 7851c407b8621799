#pragma once

#include <QString>

namespace ferrick::platform {
class SoundPlayer;
}

namespace ferrick::stt {

/// The sounds at the start and the end of a recording.
namespace DictationSounds {

/// "Tink" when a recording starts, "Pop" when it stops.
QString systemSoundName(bool recording);
/// The sound theme's event id standing in for a sound name ("Tink" →
/// "device-added", "Pop" → "device-removed"); empty for a name it lacks.
QString themeEventId(const QString &soundName);
/// Starts the sound and returns at once; a missing sound is skipped.
void play(bool recording, platform::SoundPlayer &player);

} // namespace DictationSounds

} // namespace ferrick::stt
