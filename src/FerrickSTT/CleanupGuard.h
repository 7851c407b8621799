#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::stt {

/// Whether a tidied reply may replace the transcript it came from.
enum class GuardVerdict { Accepted, Length, Script, Unsupported, Empty };

/// Judges a clean-up reply against its transcript, from the two texts alone:
/// too few or too many words, a large loss of Cyrillic letters, or content
/// words that were never said refuse it. Words are compared in a
/// spelling-insensitive normal form with Cyrillic written in Latin letters, so
/// a word rewritten in the other alphabet still counts as said. Pure.
namespace CleanupGuard {

GuardVerdict verdict(const QString &input, const QString &output);

/// Runs of letters and numbers.
int words(const QString &text);
/// The share of letters that are Cyrillic (U+0400…U+052F); none without letters.
std::optional<double> cyrillicShare(const QString &text);
/// Normal forms of the runs of letters, kept when 3 characters or longer.
QList<QStringList> contentWords(const QString &text);
/// Lower-cased, diacritics folded, Cyrillic transliterated, c/q→k, w→v, y→i,
/// repeated letters collapsed: "Воркфлоу" → "vorkflou", "Hello" → "helo".
QStringList normalForm(const QString &word);
/// Levenshtein distance between two lists of characters.
int editDistance(const QStringList &a, const QStringList &b);
/// Whether at least half of the reply's content words were said (each within
/// an edit distance of 40 % of the longer word of some said word).
bool madeOfSaidWords(const QString &input, const QString &output);

} // namespace CleanupGuard

} // namespace ferrick::stt
