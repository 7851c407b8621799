/*
 * Keeps the reader choice in step with the defaults store and words each refusal. The stored value
 * is read once, on construction; later changes go through setEnabled, which updates memory and
 * store before telling the listener.
 */
#include "FerrickMedia/MediaReaderSettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::media {

QString message(MediaReaderRefusal refusal)
{
    switch (refusal) {
    case MediaReaderRefusal::TimedOut:
        return QStringLiteral("The system took too long to answer, so Ondrel went back to the built-in helper for Now Playing.");
    case MediaReaderRefusal::CouldNotRun:
        return QStringLiteral("The system could not complete the request, so Ondrel went back to the built-in helper for Now Playing.");
    case MediaReaderRefusal::UnreadableAnswer:
        break;
    }
    return QStringLiteral("The system returned an answer Ondrel could not read, so Ondrel went back to the built-in helper for Now Playing.");
}

MediaReaderSettings::MediaReaderSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
{
    // A missing value leaves the default in place.
    if (const std::optional<bool> stored = m_defaults.boolValue(key()))
        isEnabled.set(*stored);
}

void MediaReaderSettings::setEnabled(bool value)
{
    // The new value must be in place before onChanged, whose listener may restart reading on the
    // strength of it.
    isEnabled.set(value);
    m_defaults.setValue(key(), value);
    if (!value)
        clearRefusal();
    if (onChanged)
        onChanged();
}

} // namespace ferrick::media
