#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

namespace ferrick::stt {

/// The word walk shared by user corrections and snippets. Text is taken per
/// user-perceived character (grapheme cluster). A character is a word character
/// when it is a letter, a number, "'" or "’"; a phrase matches only at the
/// start of a word, case-insensitively (no locale), with either apostrophe
/// matching the other, and only when no word character follows it.
namespace DictationWordScan {

/// The user-perceived characters (grapheme clusters) of `text`, in order.
QStringList graphemes(const QString &text);
/// The first code point of `text` (0 for an empty text).
char32_t firstCodePoint(QStringView text);

/// Whether the character `grapheme` (one cluster) is a word character.
bool isWordCharacter(QStringView grapheme);

/// Walks `text` and, at each word start, looks for the longest phrase of
/// `phrases` that matches there (the earlier phrase wins among equally long
/// ones; empty phrases never match). A match is replaced by
/// `replacement(phraseIndex, matchedSource)`; everything else is kept as is.
QString rewrite(const QString &text, const std::vector<QString> &phrases,
                const std::function<QString(std::size_t phraseIndex, QStringView source)> &replacement);

} // namespace DictationWordScan

} // namespace ferrick::stt
