/*
 * Runs a list of sources over a text and reduces their raw findings to one ordered list. Findings
 * are joined in source order, then settle() merges overlapping ones, drops vocabulary words and
 * sorts. check() does this for one text in one language, while checkSegments() cuts the text into
 * pieces, batches them by language, runs the sources in parallel and settles each piece by itself.
 * Source order matters throughout, since merging prefers the earlier of two equally good findings.
 */
#include "FerrickTextCheck/TextChecker.h"

#include "FerrickTextCheck/HarperCheckSource.h"
#include "FerrickTextCheck/OwnRules.h"
#include "FerrickTextCheck/SystemCheckSource.h"

#include <algorithm>
#include <functional>
#include <future>

namespace ferrick::textcheck {

TextChecker::TextChecker(std::vector<std::shared_ptr<const TextCheckSource>> sources)
    : m_sources(std::move(sources))
{
}

TextChecker TextChecker::live(platform::SpellChecker &spellChecker, std::shared_ptr<HarperRunning> harper,
                              const std::function<void()> &onHarperUnavailable)
{
    // This order decides ties in merge(): when two overlapping findings of a class both carry a
    // replacement, or both lack one, the spell checker's wins over the rules', and the rules' over
    // Harper's.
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

// Gives exactly one entry per text, empty when nothing was found, because checkSegments matches
// entries to pieces by index. An override has to keep that alignment.
std::vector<std::vector<TextFinding>> TextCheckSource::findingsOfEach(const std::vector<QString> &texts,
                                                                     TextCheckLanguage language) const
{
    std::vector<std::vector<TextFinding>> result;
    result.reserve(texts.size());
    for (const QString &text : texts)
        result.push_back(findings(text, language));
    return result;
}

std::vector<TextFinding> TextChecker::settle(const std::vector<TextFinding> &all, const QString &text,
                                             const std::vector<QString> &vocabulary)
{
    // Merging comes first, so the vocabulary is compared only with the finding that represents
    // each group; when that one is dropped, the rest of its group is already gone.
    std::vector<TextFinding> result = VocabularyFilter::apply(TextFindingMerger::merge(all), text, vocabulary);
    // merge() orders by location alone; this adds the class, in the enum's declaration order, as
    // the tie-break. Being stable, it leaves findings equal in both in their merged order.
    std::stable_sort(result.begin(), result.end(), [](const TextFinding &a, const TextFinding &b) {
        if (a.span.location != b.span.location)
            return a.span.location < b.span.location;
        return static_cast<int>(a.klass) < static_cast<int>(b.klass);
    });
    return result;
}

std::vector<TextFinding> TextChecker::check(const QString &text, TextCheckLanguage language,
                                            const std::vector<QString> &vocabulary) const
{
    std::vector<TextFinding> all;
    for (const auto &source : m_sources) {
        std::vector<TextFinding> found = source->findings(text, language);
        all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return settle(all, text, vocabulary);
}

std::vector<TextFinding> TextChecker::checkSegments(const QString &text,
                                                    const std::vector<TextLanguageSegment> &segments) const
{
    // One segment cut out as a text of its own. `location` is where it starts in the full text,
    // and the spans in `found` count from the piece's start until the last step.
    struct Piece {
        QString text;
        qsizetype location = 0;
        TextCheckLanguage language = TextCheckLanguage::en;
        std::vector<TextFinding> found;
    };
    std::vector<Piece> pieces;
    for (const TextLanguageSegment &segment : segments) {
        // A segment whose span is out of range or splits a user-perceived character is skipped and
        // contributes no findings.
        if (const std::optional<QStringView> piece = locate(segment.span, text))
            pieces.push_back({piece->toString(), segment.span.location, segment.language, {}});
    }
    // The languages in the order they first appear.
    std::vector<TextCheckLanguage> languages;
    for (const Piece &piece : pieces)
        if (std::find(languages.begin(), languages.end(), piece.language) == languages.end())
            languages.push_back(piece.language);
    // Runs parallel to `languages`: entry l holds the texts in languages[l], in piece order.
    std::vector<std::vector<QString>> textsByLanguage;
    for (const TextCheckLanguage language : languages) {
        std::vector<QString> &texts = textsByLanguage.emplace_back();
        for (const Piece &piece : pieces)
            if (piece.language == language)
                texts.push_back(piece.text);
    }
    // Each source asked once per language. The sources work at the same time
    // (the grammar checker lints in its own process while the dictionary
    // spells here); their findings are joined in the sources' order, as
    // check() concatenates them.
    using SourceFindings = std::vector<std::vector<std::vector<TextFinding>>>; // [language][piece of it]
    // Captures by reference, and the copies of this lambda on other threads read the same two
    // vectors, so neither may change until the futures have finished.
    const auto run = [&languages, &textsByLanguage](const TextCheckSource &source) {
        SourceFindings found;
        for (std::size_t l = 0; l < languages.size(); ++l)
            found.push_back(source.findingsOfEach(textsByLanguage[l], languages[l]));
        return found;
    };
    // Declared after the vectors the tasks read, so it is destroyed before them. The destructor of
    // a future from std::async waits for its task, which keeps those vectors alive long enough
    // even if the run below throws.
    std::vector<std::future<SourceFindings>> others;
    for (std::size_t s = 1; s < m_sources.size(); ++s)
        others.push_back(std::async(std::launch::async, run, std::cref(*m_sources[s])));
    std::vector<SourceFindings> bySource;
    // The first source runs on the calling thread, after the others have started, so the work
    // overlaps. With no sources, nothing runs and the result is empty.
    if (!m_sources.empty())
        bySource.push_back(run(*m_sources.front()));
    // Collected in launch order, not in order of completion, so the result doesn't depend on which
    // thread ends first.
    for (auto &other : others)
        bySource.push_back(other.get());
    for (const SourceFindings &found : bySource) {
        for (std::size_t l = 0; l < languages.size(); ++l) {
            // Counts the pieces of this language seen so far, which is the index into found[l].
            // For pieces en, de, en, the third piece is the second English text and takes
            // found[l][1].
            std::size_t next = 0;
            for (Piece &piece : pieces) {
                if (piece.language != languages[l])
                    continue;
                // A source that returned fewer lists than it got texts leaves the remaining pieces
                // without its findings instead of reading past the end.
                if (next < found[l].size())
                    piece.found.insert(piece.found.end(), found[l][next].begin(), found[l][next].end());
                ++next;
            }
        }
    }
    std::vector<TextFinding> result;
    // Settling per piece keeps findings of neighbouring segments from merging. The shift comes
    // last, because settle() needs spans that fit piece.text: a finding at 3 in a piece that
    // starts at 10 ends up at 13.
    for (const Piece &piece : pieces)
        for (const TextFinding &finding : settle(piece.found, piece.text, {}))
            result.push_back(finding.offsetBy(piece.location));
    return result;
}

namespace TextFindingMerger {

std::vector<TextFinding> merge(const std::vector<TextFinding> &findings)
{
    // Holds pointers into `findings`, so the groups are valid only while the argument lives; the
    // chosen findings are copied out below.
    std::vector<std::vector<const TextFinding *>> groups;
    for (const TextFinding &finding : findings) {
        bool joined = false;
        for (auto &group : groups) {
            // Overlap with one member is enough, so groups grow in chains: same-class spans 0–4,
            // 3–8 and 7–9, arriving in that order, form one group although the first and last
            // share nothing.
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
        // An empty replacement counts as a fix too, since it means deletion; only an absent one is
        // passed over.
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
    // Lower-cased, then decomposed, exactly as the found text is below, so an "é" stored as one
    // code point matches an "e" followed by a combining accent.
    for (const QString &word : vocabulary)
        words.push_back(word.toLower().normalized(QString::NormalizationForm_D));
    std::vector<TextFinding> kept;
    for (const TextFinding &finding : findings) {
        const std::optional<QStringView> found = locate(finding.span, text);
        // A finding whose span can't be located is kept. The whole span must equal a word, so a
        // finding over two words isn't dropped because one of them is in the vocabulary.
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
