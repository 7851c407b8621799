#pragma once

#include "FerrickMedia/TrackInfo.h"

#include <optional>

namespace ferrick::media {

/// Reads one now-playing line: a JSON object (or an envelope whose "payload"
/// holds it) with "title" (required, non-empty), "artist", "album",
/// "duration", "elapsedTime", "timestamp" (RFC 3339 with a zone), "playbackRate",
/// "playing", "bundleIdentifier" and "artworkData" (standard base64). A member of
/// the wrong type makes the object unreadable; null counts as absent. Stateless.
namespace NowPlayingDecoder {

/// The track the line describes; none for anything else. `now` (seconds since
/// 1970) stands in for a missing or unreadable timestamp.
std::optional<TrackInfo> decode(const QString &line, double now);

/// Whether the line, trimmed, is a JSON document whose top level is an object.
bool isJsonObject(const QString &line);

} // namespace NowPlayingDecoder

} // namespace ferrick::media
