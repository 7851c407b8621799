#pragma once

#include "FerrickTextCheck/TextCheckLanguage.h"
#include "FerrickTextCheck/TextFinding.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::platform {
class SpellChecker;
}

namespace ferrick::textcheck {

class HarperRunning;

/// One producer of findings. Never fails: a source that cannot work returns
/// nothing. Callable from any thread.
class TextCheckSource
{
public:
    virtual ~TextCheckSource() = default;
    virtual QString name() const = 0;
    /// Findings with spans in UTF-16 units of `text`.
    virtual std::vector<TextFinding> findings(const QString &text, TextCheckLanguage language) const = 0;
    /// The findings of each text, in the texts' order: what findings() gives
    /// for each of them. A source with a large cost per call checks them at once.
    virtual std::vector<std::vector<TextFinding>> findingsOfEach(const std::vector<QString> &texts,
                                                                 TextCheckLanguage language) const;
};

/// The sources to run, in the order their findings are concatenated.
class TextChecker
{
public:
    TextChecker() = default;
    explicit TextChecker(std::vector<std::shared_ptr<const TextCheckSource>> sources);

    /// The production checker: the system spell checker, the own rules, and
    /// Harper when `harper` is given. Without it `onHarperUnavailable` runs
    /// once, before this returns.
    static TextChecker live(platform::SpellChecker &spellChecker, std::shared_ptr<HarperRunning> harper,
                            const std::function<void()> &onHarperUnavailable);

    const std::vector<std::shared_ptr<const TextCheckSource>> &sources() const { return m_sources; }

    /// Every source's findings, merged, filtered by the vocabulary and sorted
    /// by location, then class.
    std::vector<TextFinding> check(const QString &text, TextCheckLanguage language,
                                   const std::vector<QString> &vocabulary) const;

    /// check() of each segment's piece of `text` (without vocabulary), with
    /// spans moved into `text`, segment after segment. Each source is asked
    /// once per language for all the pieces in that language; the sources
    /// after the first work on threads of their own meanwhile.
    std::vector<TextFinding> checkSegments(const QString &text, const std::vector<TextLanguageSegment> &segments) const;

private:
    /// Merged, filtered by the vocabulary and sorted by location, then class.
    static std::vector<TextFinding> settle(const std::vector<TextFinding> &all, const QString &text,
                                           const std::vector<QString> &vocabulary);

    std::vector<std::shared_ptr<const TextCheckSource>> m_sources;
};

namespace TextFindingMerger {
/// One finding per group of same-class overlapping findings: the group's first
/// with a replacement, else its first; sorted by location (stable).
std::vector<TextFinding> merge(const std::vector<TextFinding> &findings);
} // namespace TextFindingMerger

namespace VocabularyFilter {
/// Drops the findings whose text, in lower case, is a vocabulary word.
std::vector<TextFinding> apply(const std::vector<TextFinding> &findings, const QString &text,
                               const std::vector<QString> &vocabulary);
} // namespace VocabularyFilter

} // namespace ferrick::textcheck
