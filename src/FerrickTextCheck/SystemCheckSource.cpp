/*
 * Turns the ranges that the system spell checker rejects into spelling findings, each with its own
 * copy of the rejected word and no replacement.
 */
#include "FerrickTextCheck/SystemCheckSource.h"

#include "Platform/SpellChecker.h"

namespace ferrick::textcheck {

SystemCheckSource::SystemCheckSource(platform::SpellChecker &checker)
    : m_checker(checker)
{
}

std::vector<TextFinding> SystemCheckSource::findings(const QString &text, TextCheckLanguage language) const
{
    std::vector<TextFinding> result;
    const std::optional<QString> tag =
        platform::SpellChecker::matchingLanguage(m_checker.availableLanguages(), spellCheckerCode(language));
    // A language without a dictionary and an empty text both end here, before the checker is asked
    // for misspellings.
    if (!tag || text.isEmpty())
        return result;
    for (const platform::TextRange &miss : m_checker.misspellings(text, *tag)) {
        const TextSpan span{miss.location, miss.length};
        // A range that cannot be located in the text is dropped rather than reported without its
        // word.
        if (const std::optional<QStringView> word = locate(span, text))
            result.push_back({span, FindingClass::spelling, QStringLiteral("misspelled word"), std::nullopt, name(),
                              word->toString()});
    }
    return result;
}

} // namespace ferrick::textcheck
