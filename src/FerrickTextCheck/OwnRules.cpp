/*
 * Finds style slips in Russian text by running a list of small rules over one shared token list.
 * RuleSource::findings splits the text once, hands the same tokens to the rules in list order and
 * joins their results, so findings come grouped by rule, not by position. The rules keep no state
 * between calls; their tables are filled in the constructors. Words are compared through the
 * token's folded text, so the noun and phrase tables are lowercased and put in NFD beforehand to
 * match it.
 */
#include "FerrickTextCheck/OwnRules.h"

#include "FerrickCore/Graphemes.h"

#include <algorithm>
#include <set>

namespace ferrick::textcheck {

namespace {

std::optional<char32_t> singleScalar(const QString &character)
{
    // QString holds UTF-16, so this joins surrogate pairs into one code point. A letter written
    // with a separate combining mark gives two and yields none.
    const QList<uint> scalars = character.toUcs4();
    if (scalars.size() != 1)
        return std::nullopt;
    return scalars.front();
}

bool isCasedScalar(char32_t c)
{
    return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
}

bool isLowercaseCharacter(const QString &character)
{
    const std::optional<char32_t> scalar = singleScalar(character);
    if (scalar && QChar::isLower(*scalar))
        return true;
    // Digits and punctuation also equal their own lowercase, so the character must prove it has
    // case. Decomposed "й" (two code points) passes: toUpper() changes it and toLower() does not.
    const bool cased = (scalar && isCasedScalar(*scalar)) || character.toUpper() != character;
    return character.toLower() == character && cased;
}

bool isUppercaseCharacter(const QString &character)
{
    const std::optional<char32_t> scalar = singleScalar(character);
    if (scalar && QChar::isUpper(*scalar))
        return true;
    // Case is tested with toLower() here because an uppercase character is unchanged by toUpper()
    // and would look caseless.
    const bool cased = (scalar && isCasedScalar(*scalar)) || character.toLower() != character;
    return character.toUpper() == character && cased;
}

const std::set<QString> &sentenceEnders()
{
    // Looked up with a token's last grapheme only, so "?!" ends a sentence through its "!".
    static const std::set<QString> enders{QStringLiteral("."), QStringLiteral("!"), QStringLiteral("?"),
                                          QStringLiteral("\u2026")};
    return enders;
}

const std::set<QString> &emphaticRepeats()
{
    // Entries must be lowercase and composed (NFC), since DoubledWordRule converts the folded word
    // to NFC before the lookup; a decomposed "ё" here would never match.
    static const std::set<QString> repeats{
        QStringLiteral("очень"), QStringLiteral("да"), QStringLiteral("нет"),  QStringLiteral("ну"),
        QStringLiteral("так"),   QStringLiteral("ой"), QStringLiteral("ага"), QStringLiteral("всё"),
    };
    return repeats;
}

QString nfd(const QString &text)
{
    return text.normalized(QString::NormalizationForm_D);
}

/// Each token's folded text, worked out once for a rule's pass.
std::vector<QString> foldedTexts(const std::vector<Token> &tokens)
{
    // Same length and order as the tokens, so callers index both lists with one i.
    std::vector<QString> folded;
    folded.reserve(tokens.size());
    for (const Token &token : tokens)
        folded.push_back(token.foldedText());
    return folded;
}

} // namespace

// MARK: Source

RuleSource::RuleSource()
    : RuleSource({std::make_shared<SentenceCaseStartRule>(), std::make_shared<ProperNounLowercaseRule>(defaultKnownNouns()),
                  std::make_shared<DoubledWordRule>(), std::make_shared<FillerRule>(2, FillerRule::defaultPhrases())})
{
}

// The pointers must not be null: findings() dereferences them unchecked.
RuleSource::RuleSource(std::vector<std::shared_ptr<const OwnRule>> rules)
    : m_rules(std::move(rules))
{
}

const QStringList &RuleSource::defaultKnownNouns()
{
    static const QStringList nouns{QStringLiteral("Ondrel"),   QStringLiteral("Ferrick"), QStringLiteral("Voxworker"),
                                   QStringLiteral("Notchline"), QStringLiteral("Shelfmark"), QStringLiteral("Tapwise"),
                                   QStringLiteral("Layoutly")};
    return nouns;
}

std::vector<TextFinding> RuleSource::findings(const QString &text, TextCheckLanguage language) const
{
    if (language != TextCheckLanguage::ru)
        return {};
    const std::vector<Token> tokens = Tokenizer::words(text);
    std::vector<TextFinding> all;
    for (const auto &rule : m_rules) {
        std::vector<TextFinding> found = rule->findings(text, tokens);
        // Nothing is merged here: a known noun in lowercase at a sentence start can be reported by
        // two rules.
        all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return all;
}

// MARK: Sentence case

std::vector<TextFinding> SentenceCaseStartRule::findings(const QString &, const std::vector<Token> &tokens) const
{
    std::vector<TextFinding> result;
    bool sentenceStart = true;
    for (const Token &token : tokens) {
        const QStringList chars = core::graphemes(token.text);
        if (sentenceStart && !chars.isEmpty() && isLowercaseCharacter(chars.front())) {
            // A word such as "pH" is taken as deliberately written and left alone. Skipping the
            // first grapheme is valid because the list was found non-empty above.
            const bool internalCapital =
                std::any_of(chars.begin() + 1, chars.end(), [](const QString &c) { return isUppercaseCharacter(c); });
            if (!internalCapital)
                result.push_back({token.span, FindingClass::sentenceCaseStart,
                                  QStringLiteral("sentence starts with a lowercase letter"),
                                  chars.front().toUpper() + token.text.mid(chars.front().size()), name(), token.text});
        }
        // Updated for each token, reported or not, so the flag always describes the token just
        // before the next one.
        sentenceStart = !chars.isEmpty() && sentenceEnders().count(chars.back()) > 0;
    }
    return result;
}

// MARK: Proper nouns

ProperNounLowercaseRule::ProperNounLowercaseRule(const QStringList &knownNouns)
{
    // When two nouns share a lowercase form, emplace keeps the first.
    for (const QString &noun : knownNouns)
        m_canonicalByLowercase.emplace(nfd(noun.toLower()), noun);
}

std::vector<TextFinding> ProperNounLowercaseRule::findings(const QString &, const std::vector<Token> &tokens) const
{
    std::vector<TextFinding> result;
    for (const Token &token : tokens) {
        const QString bare = token.bareText();
        const auto entry = m_canonicalByLowercase.find(token.foldedText());
        // Not limited to all-lowercase words: any spelling that folds to the key but differs from
        // the noun is reported.
        if (entry == m_canonicalByLowercase.end() || canonicallyEqual(bare, entry->second))
            continue;
        // Trailing punctuation stays; leading punctuation is not carried into the fix.
        QString suffix;
        if (token.text.startsWith(bare))
            suffix = token.text.mid(bare.size());
        result.push_back({token.span, FindingClass::properNounLowercase, QStringLiteral("proper noun written in lowercase"),
                          entry->second + suffix, name(), token.text});
    }
    return result;
}

// MARK: Doubled words

std::vector<TextFinding> DoubledWordRule::findings(const QString &text, const std::vector<Token> &tokens) const
{
    std::vector<TextFinding> result;
    const std::vector<QString> folded = foldedTexts(tokens);
    std::size_t i = 0;
    // Written as i + 1 so an empty token list cannot underflow the unsigned size.
    while (i + 1 < tokens.size()) {
        const Token &first = tokens[i];
        const Token &second = tokens[i + 1];
        // Tokens with empty folded text would equal each other, so they are excluded before the
        // comparison.
        if (folded[i].isEmpty() || folded[i] != folded[i + 1]
            || emphaticRepeats().count(folded[i].normalized(QString::NormalizationForm_C)) > 0) {
            ++i;
            continue;
        }
        // Covers both words and the gap: words at 3 to 5 and 6 to 8 give location 3, length 5. The
        // replacement is the first word alone.
        const TextSpan span{first.span.location, second.span.upperBound() - first.span.location};
        if (const std::optional<QStringView> piece = locate(span, text))
            result.push_back({span, FindingClass::doubledWord, QStringLiteral("word repeated twice in a row"), first.text,
                              name(), piece->toString()});
        // Both words are used up, so findings never overlap: three equal words give one finding,
        // four give two.
        i += 2;
    }
    return result;
}

// MARK: Fillers

FillerRule::FillerRule(int threshold, const QStringList &phrases)
    : m_threshold(threshold)
{
    for (const QString &phrase : phrases) {
        // Only spaces split a phrase, so "вообще-то" is one word and must match a single token.
        QStringList words = phrase.toLower().split(u' ', Qt::SkipEmptyParts);
        for (QString &word : words)
            word = nfd(word);
        m_phrases.push_back(words);
    }
    // findings() takes the first phrase that fits, so those with more words must come first;
    // otherwise a one-word phrase would hide a longer one starting with it.
    std::stable_sort(m_phrases.begin(), m_phrases.end(),
                     [](const QStringList &a, const QStringList &b) { return a.size() > b.size(); });
}

const QStringList &FillerRule::defaultPhrases()
{
    static const QStringList phrases{QStringLiteral("ну"),        QStringLiteral("то есть"),    QStringLiteral("как бы"),
                                     QStringLiteral("в общем"),   QStringLiteral("короче"),     QStringLiteral("вообще-то"),
                                     QStringLiteral("собственно"), QStringLiteral("типа")};
    return phrases;
}

std::vector<TextFinding> FillerRule::findings(const QString &text, const std::vector<Token> &tokens) const
{
    std::vector<TextFinding> result;
    const std::vector<QString> folded = foldedTexts(tokens);
    std::size_t i = 0;
    while (i < tokens.size()) {
        const QStringList *matched = nullptr;
        for (const QStringList &phrase : m_phrases) {
            const auto count = static_cast<std::size_t>(phrase.size());
            // Skips blank phrases, which would fit everywhere without advancing i, and phrases
            // running past the last token.
            if (count == 0 || i + count > tokens.size())
                continue;
            bool fits = true;
            for (std::size_t k = 0; k < count && fits; ++k)
                fits = folded[i + k] == phrase[static_cast<qsizetype>(k)];
            if (fits) {
                matched = &phrase;
                break;
            }
        }
        if (!matched) {
            ++i;
            continue;
        }
        const auto count = static_cast<std::size_t>(matched->size());
        QStringList written;
        for (std::size_t k = 0; k < count; ++k)
            written.append(tokens[i + k].text);
        const TextSpan span{tokens[i].span.location, tokens[i + count - 1].span.upperBound() - tokens[i].span.location};
        // The matched text is what stands under the span, separators as typed (a
        // line break between the words included), so the finding can be
        // underlined, offered and applied; the message shows the phrase.
        const std::optional<QStringView> under = locate(span, text);
        // A span that cannot be located gives no finding and does not count towards the threshold.
        if (under)
            result.push_back({span, FindingClass::filler,
                              QStringLiteral("filler word: \u201c") + written.join(u' ') + QStringLiteral("\u201d"),
                              QString(), name(), under->toString()});
        i += count;
    }
    // The threshold counts fillers across the whole text, not per phrase: with 2, one "ну" and one
    // "типа" are both reported, while a lone "ну" is dropped.
    if (static_cast<int>(result.size()) < m_threshold)
        return {};
    return result;
}

} // namespace ferrick::textcheck
