#pragma once

#include "FerrickSTT/CleanupResult.h"
#include "FerrickSTT/DictationTidy.h"
#include "FerrickSTT/TranscriptCleanup.h"

#include <QString>

#include <functional>
#include <memory>

namespace ferrick::stt {

/// One optional tidy of a transcript by a language model: bounded in time,
/// skipped for long texts, stopped for good by the breaker after repeated
/// time-outs, and judged by CleanupGuard. Never fails: the caller always gets a
/// text back (the tidied one, or its own exactly as given) with the outcome.
namespace DictationCleanup {

inline constexpr double timeoutSeconds = 8.0;
/// Longer texts (in user-perceived characters) are never sent to the model.
inline constexpr int maxInputCharacters = 700;

/// Runs on the calling thread and blocks until the model answers, the
/// deadline passes or `cancellation` fires. Not on the main thread.
CleanupResult run(const QString &text, const TranscriptCleanup &cleanup,
                  const std::shared_ptr<CleanupCancellation> &cancellation = nullptr);

/// The text-in, text-out form of one configuration, for callers that only
/// need the text: runs, logs the result's log line (notice level, category
/// "cleanup" of "app.ferrick.stt") and returns the result's text. Blocks.
std::function<QString(const QString &)> tidy(TranscriptCleanup cleanup);

/// The provider a speech reader or file transcriber asks before each run:
/// `model`, the switch read through `cleanupEnabled` at that moment (pass a
/// function that reads false once the settings are gone), the 8 s deadline,
/// `breaker` and the real clock.
CleanupProvider followCleanupSetting(std::function<bool()> cleanupEnabled,
                                     std::shared_ptr<TranscriptCleanupModel> model,
                                     std::shared_ptr<CleanupBreaker> breaker);

/// The text-to-text clean-up of whatever configuration `provider` gives at
/// the moment it is asked, for callers that take a DictationTidy provider
/// (whole-file recognition). Empty provider: no clean-up.
std::function<DictationTidy()> tidyProvider(CleanupProvider provider);

} // namespace DictationCleanup

} // namespace ferrick::stt
