#pragma once

#include "FerrickSTT/DictationDictionary.h"
#include "FerrickSTT/DictationSnippets.h"
#include "FerrickSTT/DictationStopOutcome.h"
#include "FerrickSTT/WhisperModelID.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::stt {

/// The prompt a Whisper engine is shown, and what counts as its echo.
namespace WhisperPrompt {

constexpr int maxWords = 100;

/// The written side of every correction, in order, trimmed, blanks dropped,
/// each exact (case-sensitive) string kept at its first occurrence.
QStringList hintWords(const DictationDictionary &dictionary);
/// hintWords(dictionary) followed by the snippet triggers, cleaned the same
/// way, exact repeats dropped across both.
QStringList hintWords(const DictationDictionary &dictionary, const DictationSnippets &snippets);

/// Trimmed, non-empty words joined with ", ", at most maxWords of them; none
/// when no word is left.
std::optional<QString> text(const QStringList &words);
/// The text lower-cased and cut at every character that is neither a letter
/// nor a number; empty pieces dropped.
QStringList normalisedWords(const QString &text);
/// True when `transcript` only repeats `prompt` (whole, its tail, or nearly all
/// of its distinct words).
bool isEcho(const QString &transcript, const std::optional<QString> &prompt);

} // namespace WhisperPrompt

/// The words a prompt carries and whether built-in words are among them.
struct WhisperHint {
    QStringList words;
    bool builtInSent = false;

    std::optional<QString> prompt() const { return WhisperPrompt::text(words); }
    bool operator==(const WhisperHint &) const = default;
};

/// Built-in words that help a model with speech switching between languages.
namespace BuiltInLanguageHint {

const QStringList &words();
/// True only when enabled, for Small or Large v3 Turbo, with "ru" or automatic.
bool applies(std::optional<WhisperModelID> model, const STTLanguage &language, bool enabled);
/// The user's words, plus built-in words not already there (in any case) while
/// the total stays within WhisperPrompt::maxWords.
WhisperHint plan(const QStringList &userWords, std::optional<WhisperModelID> model, const STTLanguage &language,
                 bool enabled);

} // namespace BuiltInLanguageHint

namespace CodeSwitchSafetyNet {
/// The share of letters that are Cyrillic (U+0400–U+052F); none without letters.
std::optional<double> cyrillicShare(const QString &text);
} // namespace CodeSwitchSafetyNet

namespace WhisperHintLog {
/// "code-switch hint: builtin=yes|no words=N retry=yes|no".
QString line(bool builtInSent, int wordCount, bool retried);
} // namespace WhisperHintLog

namespace WhisperStderr {
/// The language code of the last "auto-detected language: " line, if any.
std::optional<QString> detectedLanguage(const QString &errorOutput);
} // namespace WhisperStderr

/// Turns a recogniser's cleaned text into an outcome: none, empty or a mere echo
/// of the prompt is silence; anything else is the transcript.
DictationStopOutcome transcriptOutcome(const std::optional<QString> &text, const std::optional<QString> &prompt);

} // namespace ferrick::stt
