/*
 * Maps languages to their codes, finds the words of a text and decides which language each stretch
 * of it is checked in. The segmenter walks the text by grapheme, gathers runs of one script and
 * passes the runs that are not Cyrillic to a detector. The dictionary detector scores each
 * candidate by the words its dictionary does not reject. The order of the candidates matters,
 * because the first one other than Russian is the fallback.
 */
#include "FerrickTextCheck/TextCheckLanguage.h"

#include "Platform/SpellChecker.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace ferrick::textcheck {

namespace {

struct LanguageName {
    TextCheckLanguage language;
    const char *raw;
};

// Both directions of the code lookup search this table. A language left out of it would get an
// empty code and could not be read back from one.
constexpr std::array<LanguageName, 6> languageNames{{
    {TextCheckLanguage::en, "en"},
    {TextCheckLanguage::es, "es"},
    {TextCheckLanguage::de, "de"},
    {TextCheckLanguage::ru, "ru"},
    {TextCheckLanguage::fr, "fr"},
    {TextCheckLanguage::pt, "pt"},
}};

enum class Script { cyrillic, other };

/// The script of one user-perceived character: its first alphabetic scalar
/// decides; none for a character without one.
std::optional<Script> scriptOf(QStringView character)
{
    // Letters and letter numbers stand for the Alphabetic property.
    for (const char32_t scalar : character.toUcs4()) {
        // Digits, punctuation and combining marks are passed over, so a character such as "7" has
        // no script of its own.
        if (!QChar::isLetter(scalar) && QChar::category(scalar) != QChar::Number_Letter)
            continue;
        // The bounds cover the Cyrillic and Cyrillic Supplement blocks. Letters outside them count
        // as other, Greek as much as Latin.
        return scalar >= 0x0400 && scalar <= 0x052F ? Script::cyrillic : Script::other;
    }
    return std::nullopt;
}

} // namespace

QString rawValue(TextCheckLanguage language)
{
    for (const LanguageName &entry : languageNames)
        if (entry.language == language)
            return QString::fromLatin1(entry.raw);
    return {};
}

std::optional<TextCheckLanguage> textCheckLanguageFromRaw(const QString &raw)
{
    // The comparison is exact and case-sensitive: "ru" is found, "RU" gives none.
    for (const LanguageName &entry : languageNames)
        if (raw == QLatin1String(entry.raw))
            return entry.language;
    return std::nullopt;
}

QString spellCheckerCode(TextCheckLanguage language)
{
    return rawValue(language);
}

const std::vector<TextCheckLanguage> &allTextCheckLanguages()
{
    static const std::vector<TextCheckLanguage> all{TextCheckLanguage::en, TextCheckLanguage::es,
                                                    TextCheckLanguage::de, TextCheckLanguage::ru,
                                                    TextCheckLanguage::fr, TextCheckLanguage::pt};
    return all;
}

const std::vector<TextCheckLanguage> &betaLanguages()
{
    static const std::vector<TextCheckLanguage> beta{TextCheckLanguage::en, TextCheckLanguage::es,
                                                     TextCheckLanguage::de, TextCheckLanguage::ru};
    return beta;
}

const std::vector<TextCheckLanguage> &releaseLanguages()
{
    return allTextCheckLanguages();
}

std::vector<TextSpan> letterWords(const QString &text)
{
    std::vector<TextSpan> words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    // The boundaries also enclose spaces and punctuation. "Hi, you" falls into "Hi", ",", " " and
    // "you", and only {0, 2} and {4, 3} hold a letter and are kept.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QStringView word = QStringView(text).mid(start, end - start);
        if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }))
            words.push_back({start, end - start});
        start = end;
    }
    return words;
}

DictionaryLanguageDetector::DictionaryLanguageDetector(platform::SpellChecker &checker)
    : m_checker(checker)
{
}

std::optional<TextCheckLanguage>
DictionaryLanguageDetector::detectLanguage(const QString &text, const std::vector<TextCheckLanguage> &candidates) const
{
    if (candidates.empty())
        return std::nullopt;
    const auto wordCount = static_cast<qsizetype>(letterWords(text).size());
    if (wordCount == 0)
        return std::nullopt;
    const QStringList available = m_checker.availableLanguages();
    std::optional<TextCheckLanguage> best;
    // Starting below zero lets the first candidate with a dictionary become the best even when it
    // accepts nothing; the final test then turns a best of zero into none.
    qsizetype bestAccepted = -1;
    bool tied = false;
    for (const TextCheckLanguage candidate : candidates) {
        const std::optional<QString> tag = platform::SpellChecker::matchingLanguage(available, spellCheckerCode(candidate));
        if (!tag)
            continue;
        // Each rejected range counts as one word. With five words, of which one dictionary rejects
        // one and another rejects four, the scores are 4 and 1 and the first language wins.
        const auto rejected = static_cast<qsizetype>(m_checker.misspellings(text, *tag).size());
        const qsizetype accepted = wordCount - rejected;
        if (accepted > bestAccepted) {
            best = candidate;
            bestAccepted = accepted;
            // A higher score ends an earlier tie: scores of 2, 2 and 4 set the flag at the second
            // candidate and clear it at the third.
            tied = false;
        } else if (accepted == bestAccepted) {
            tied = true;
        }
    }
    // No accepted word is no evidence for any language.
    if (tied || !best || bestAccepted <= 0)
        return std::nullopt;
    return best;
}

ScriptLanguageSegmenter::ScriptLanguageSegmenter(std::shared_ptr<const LanguageDetecting> detector)
    : m_detector(std::move(detector))
{
}

std::vector<TextLanguageSegment> ScriptLanguageSegmenter::segments(const QString &text,
                                                                   const std::vector<TextCheckLanguage> &candidates) const
{
    std::vector<TextLanguageSegment> result;
    if (candidates.empty())
        return result;

    struct Run {
        TextSpan span;
        Script script;
    };
    std::vector<Run> runs;
    std::optional<Script> current;
    qsizetype runStart = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype offset = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype next = finder.position();
        // A character without a script changes neither the current run nor its start, which is how
        // it joins the run before it, or the first run when it leads the text.
        if (const std::optional<Script> script = scriptOf(QStringView(text).mid(offset, next - offset))) {
            // A run closes only where the script changes. "Hi, мир" gives {0, 4} for "Hi, " and
            // {4, 3} for the Cyrillic word.
            if (current && *current != *script) {
                runs.push_back({{runStart, offset - runStart}, *current});
                runStart = offset;
            }
            current = script;
        }
        offset = next;
    }
    // The last run reaches to the end of the text and takes trailing neutral characters with it. A
    // text without letters has no current script and so yields no segments.
    if (current)
        runs.push_back({{runStart, text.size() - runStart}, *current});

    const bool russian = std::find(candidates.begin(), candidates.end(), TextCheckLanguage::ru) != candidates.end();
    std::vector<TextCheckLanguage> latin;
    // Copying keeps the callers' order, on which the fallback to the first entry rests.
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(latin),
                 [](TextCheckLanguage l) { return l != TextCheckLanguage::ru; });
    for (const Run &run : runs) {
        if (run.script == Script::cyrillic) {
            // Without Russian among the candidates a Cyrillic run gets no segment at all, so the
            // result can leave gaps in the text.
            if (russian)
                result.push_back({run.span, TextCheckLanguage::ru});
            continue;
        }
        if (latin.empty())
            continue;
        const std::optional<QStringView> piece = locate(run.span, text);
        if (!piece)
            continue;
        std::optional<TextCheckLanguage> detected =
            m_detector ? m_detector->detectLanguage(piece->toString(), latin) : std::nullopt;
        // A missing detector, an undecided one and an answer outside the list all end in the first
        // entry: for en, es and de a tie becomes en.
        if (!detected || std::find(latin.begin(), latin.end(), *detected) == latin.end())
            detected = latin.front();
        result.push_back({run.span, *detected});
    }
    return result;
}

} // namespace ferrick::textcheck
