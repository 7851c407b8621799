#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace ferrick::platform {

/// A run of UTF-16 code units in a text.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    friend bool operator==(const TextRange &, const TextRange &) = default;
};

/// The process's spell checker. Languages are dictionary tags ("en_US",
/// "ru_RU"); a request may also name a bare language code ("en"), which uses
/// the first available tag `matchingLanguage` finds for it. Every call may come
/// from any thread: implementations serialise their use of the backend.
class SpellChecker
{
public:
    virtual ~SpellChecker() = default;

    /// The dictionary tags the checker offers, in its order.
    virtual QStringList availableLanguages() = 0;
    /// The first word of `text` at or after `from` (UTF-16 offset) that the
    /// dictionary of `language` does not know; none when every word passes or
    /// the language is not available. Words are the text's word segments that
    /// hold a letter.
    virtual std::optional<TextRange> firstMisspelling(const QString &text, qsizetype from,
                                                      const QString &language) = 0;
    /// Every word of `text` the dictionary of `language` does not know, in
    /// order: what calling `firstMisspelling` from each miss's end gives, in
    /// one pass over the text.
    virtual std::vector<TextRange> misspellings(const QString &text, const QString &language)
    {
        std::vector<TextRange> result;
        qsizetype from = 0;
        while (const std::optional<TextRange> miss = firstMisspelling(text, from, language)) {
            result.push_back(*miss);
            from = miss->location + std::max<qsizetype>(miss->length, 1);
        }
        return result;
    }
    /// Replacements the dictionary offers for `word`, best first.
    virtual QStringList suggestions(const QString &word, const QString &language) = 0;

    /// The first entry of `available` that is `code` itself or begins with
    /// `code` followed by "_" or "-"; none when no entry qualifies.
    static std::optional<QString> matchingLanguage(const QStringList &available, const QString &code)
    {
        for (const QString &entry : available)
            if (entry == code || entry.startsWith(code + u'_') || entry.startsWith(code + u'-'))
                return entry;
        return std::nullopt;
    }
};

} // namespace ferrick::platform
