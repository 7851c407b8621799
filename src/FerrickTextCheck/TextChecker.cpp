#include "FerrickTextCheck/TextChecker.h"

#include "FerrickTextCheck/HarperCheckSource.h"
#include "FerrickTextCheck/OwnRules.h"
#include "FerrickTextCheck/SystemCheckSource.h"

#include <algorithm>

namespace ferrick::textcheck {

TextChecker::TextChecker(std::vector<std::shared_ptr<const TextCheckSource>> sources)
    : m_sources(std::move(sources))
{
}

TextChecker TextChecker::live(platform::SpellChecker &spellChecker, std::shared_ptr<HarperRunning> harper,
                              const std::function<void()> &onHarperUnavailable)
{
    std::vector<std::shared_ptr<const TextCheckSource>> sources{
        std::make_shared<SystemCheckSource>(spellChecker),
        std::make_shared<RuleSource>(),
    };
    if (harper)
        sources.push_back(std::make_shared<HarperCheckSource>(std::move(harper)));
    else if (onHarperUnavailable)
        onHarperUnavailable();
    return TextChecker(std::move(sources));
}

std::vector<TextFinding> TextChecker::check(const QString &text, TextCheckLanguage language,
                                            const std::vector<QString> &vocabulary) const
{
    std::vector<TextFinding> all;
    for (const auto &source : m_sources) {
        std::vector<TextFinding> found = source->findings(text, language);
        all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    std::vector<TextFinding> result = VocabularyFilter::apply(TextFindingMerger::merge(all), text, vocabulary);
    std::stable_sort(result.begin(), result.end(), [](const TextFinding &a, const TextFinding &b) {
        if (a.span.location != b.span.location)
            return a.span.location < b.span.location;
        return static_cast<int>(a.klass) < static_cast<int>(b.klass);
    });
    return result;
}

namespace TextFindingMerger {

std::vector<TextFinding> merge(const std::vector<TextFinding> &findings)
{
    std::vector<std::vector<const TextFinding *>> groups;
    for (const TextFinding &finding : findings) {
        bool joined = false;
        for (auto &group : groups) {
            const bool fits = std::any_of(group.begin(), group.end(), [&](const TextFinding *member) {
                return member->klass == finding.klass && member->span.overlaps(finding.span);
            });
            if (fits) {
                group.push_back(&finding);
                joined = true;
                break;
            }
        }
        if (!joined)
            groups.push_back({&finding});
    }
    std::vector<TextFinding> result;
    result.reserve(groups.size());
    for (const auto &group : groups) {
        const auto fixed = std::find_if(group.begin(), group.end(),
                                        [](const TextFinding *member) { return member->replacement.has_value(); });
        result.push_back(fixed != group.end() ? **fixed : *group.front());
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const TextFinding &a, const TextFinding &b) { return a.span.location < b.span.location; });
    return result;
}

} // namespace TextFindingMerger

namespace VocabularyFilter {

std::vector<TextFinding> apply(const std::vector<TextFinding> &findings, const QString &text,
                               const std::vector<QString> &vocabulary)
{
    if (vocabulary.empty())
        return findings;
    std::vector<QString> words;
    words.reserve(vocabulary.size());
    for (const QString &word : vocabulary)
        words.push_back(word.toLower().normalized(QString::NormalizationForm_D));
    std::vector<TextFinding> kept;
    for (const TextFinding &finding : findings) {
        const std::optional<QStringView> found = locate(finding.span, text);
        if (found) {
            const QString lowered = found->toString().toLower().normalized(QString::NormalizationForm_D);
            if (std::find(words.begin(), words.end(), lowered) != words.end())
                continue;
        }
        kept.push_back(finding);
    }
    return kept;
}

} // namespace VocabularyFilter

} // namespace ferrick::textcheck
