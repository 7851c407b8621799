#pragma once

#include "FerrickSTT/SpeechModels.h"

#include <optional>

namespace ferrick::app {

/// Where a test build's end-to-end tests serve speech models from: the file
/// named by ONDREL_TEST_MODEL_SOURCES, a JSON object
///   {"caFile": "<PEM>", "models": {"whisper:large-v3-turbo": {"url": "https://127.0.0.1:…",
///                                                           "bytes": 123, "sha256": "<hex>"}}}.
/// Read only when this build's test channels may be armed; every model it
/// names must come from a loopback HTTPS address with a size and a digest,
/// else nothing is overridden.
namespace TestModelSources {

inline constexpr char environmentVariable[] = "ONDREL_TEST_MODEL_SOURCES";

/// The override in the file, or none (no file, not allowed, or not valid).
std::optional<stt::SpeechModels::SourceOverride> read(bool testChannelsAllowed);
/// The override in `json`, or none when any entry is not valid.
std::optional<stt::SpeechModels::SourceOverride> parse(const QByteArray &json);

} // namespace TestModelSources

} // namespace ferrick::app
