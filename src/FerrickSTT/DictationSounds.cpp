#include "FerrickSTT/DictationSounds.h"

#include "Platform/SoundPlayer.h"

namespace ferrick::stt::DictationSounds {

QString systemSoundName(bool recording)
{
    return recording ? QStringLiteral("Tink") : QStringLiteral("Pop");
}

QString themeEventId(const QString &soundName)
{
    // The freedesktop theme's rising and falling pair reads as "listening
    // starts" and "listening ends".
    if (soundName == QStringLiteral("Tink"))
        return QStringLiteral("device-added");
    if (soundName == QStringLiteral("Pop"))
        return QStringLiteral("device-removed");
    return {};
}

void play(bool recording, platform::SoundPlayer &player)
{
    const QString eventId = themeEventId(systemSoundName(recording));
    if (!eventId.isEmpty())
        player.play(eventId);
}

} // namespace ferrick::stt::DictationSounds
