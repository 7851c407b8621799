/*
 * Translates transport commands to text and back through one table, so the two directions cannot
 * drift apart.
 */
#include "FerrickMedia/MediaReading.h"

#include <array>
#include <utility>

namespace ferrick::media {

namespace {
constexpr std::array<std::pair<MediaCommand, const char *>, 5> rawValues{{
    {MediaCommand::Play, "play"},
    {MediaCommand::Pause, "pause"},
    {MediaCommand::TogglePlayPause, "toggle-play-pause"},
    {MediaCommand::NextTrack, "next-track"},
    {MediaCommand::PreviousTrack, "previous-track"},
}};
} // namespace

QString rawValue(MediaCommand command)
{
    // A command without a table entry would fall through to a null string.
    for (const auto &[value, raw] : rawValues)
        if (value == command)
            return QString::fromLatin1(raw);
    return {};
}

std::optional<MediaCommand> mediaCommandFrom(const QString &raw)
{
    // The comparison is exact: "play" is found, "Play" is not.
    for (const auto &[value, text] : rawValues)
        if (raw == QLatin1String(text))
            return value;
    return std::nullopt;
}

} // namespace ferrick::media
