#pragma once

#include <QString>

#include <optional>

/// The fuzzy scoring behind the history search's fallback.
namespace ferrick::clipboard::ClipboardFuzzyMatch {

/// Scores `query` as a subsequence of `target`, both lower-cased and compared
/// as user-perceived characters (canonically equivalent ones match). Adjacent
/// matches earn a growing streak bonus (3, 4, 5, …), a match after a gap 1, and
/// a first character found within the first five positions 5 − position.
/// The empty query scores 0; no score when some character cannot be matched.
std::optional<int> score(const QString &query, const QString &target);

} // namespace ferrick::clipboard::ClipboardFuzzyMatch
