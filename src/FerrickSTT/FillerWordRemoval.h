#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::stt {

/// Takes hesitation sounds out of a transcript: a universal list (Latin and
/// Cyrillic) and short lists for English, German and French. Pure.
namespace FillerWordRemoval {

/// "uh", "uhm", …, "хм", "ммм": applied whatever the language.
const QStringList &universalFillerWords();
/// The extra words of a language code ("en", "en-US", "de", "fr"); the first
/// non-empty part before "-" is compared exactly, so "EN" adds nothing.
QStringList languageFillerWords(const std::optional<QString> &languageCode);

/// The text without listed words (whole words, any letter case, each with one
/// comma or full stop right after it), runs of white space folded to one space,
/// and spaces and tabs trimmed at both ends.
QString remove(const QString &text, const std::optional<QString> &languageCode);

} // namespace FillerWordRemoval

} // namespace ferrick::stt
