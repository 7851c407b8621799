#pragma once

#include "FerrickMedia/NowPlayingReading.h"

namespace ferrick::media {

/// Turns the answer of the helper's one-shot `read` into a now-playing line.
/// The answer is one JSON object: "loaded" (the bus was reached), "itemNil",
/// and for an item "title", "artist", "album", "client" (desktop id),
/// "duration", "elapsedTime", "timestamp" (seconds since 2001-01-01 UTC),
/// "playbackRate" and "isPlaying"; "err" when the player answered with an error.
namespace MprisReadParser {

NowPlayingReading parse(const QString &output);

} // namespace MprisReadParser

} // namespace ferrick::media
