/*
 * Decides whether a clean-up reply may stand in for its transcript. The verdict runs cheap checks
 * first, on word count and on share of Cyrillic letters, and then compares content words. For that
 * comparison each word becomes a list of normalised characters, and edit distance decides whether
 * a produced word resembles a said one. The functions keep no state between calls apart from a
 * constant transliteration table.
 */
#include "FerrickSTT/CleanupGuard.h"

#include "FerrickSTT/DictationWordScan.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace ferrick::stt::CleanupGuard {

namespace {

bool isLetter(const QString &character) { return QChar::isLetter(DictationWordScan::firstCodePoint(character)); }

bool isLetterOrNumber(const QString &character)
{
    return QChar::isLetterOrNumber(DictationWordScan::firstCodePoint(character));
}

/// The runs of characters for which `keep` holds.
template<typename Keep>
QStringList runs(const QString &text, Keep keep)
{
    // A character that fails the test ends the current run and is dropped, so "don't stop" counts
    // as three words: "don", "t" and "stop".
    QStringList result;
    QString current;
    for (const QString &character : DictationWordScan::graphemes(text)) {
        if (keep(character)) {
            current += character;
        } else if (!current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    }
    // A run that reaches the end of the text has no separator after it to close it.
    if (!current.isEmpty())
        result.append(current);
    return result;
}

const QHash<QChar, QString> &translit()
{
    static const QHash<QChar, QString> table = [] {
        const std::pair<char16_t, const char *> rows[] = {
            {u'а', "a"}, {u'б', "b"},  {u'в', "v"},  {u'г', "g"},  {u'д', "d"}, {u'е', "e"},  {u'ё', "e"},
            {u'ж', "zh"}, {u'з', "z"}, {u'и', "i"},  {u'й', "i"},  {u'к', "k"}, {u'л', "l"},  {u'м', "m"},
            {u'н', "n"}, {u'о', "o"},  {u'п', "p"},  {u'р', "r"},  {u'с', "s"}, {u'т', "t"},  {u'у', "u"},
            {u'ф', "f"}, {u'х', "h"},  {u'ц', "c"},  {u'ч', "ch"}, {u'ш', "sh"}, {u'щ', "sh"}, {u'ъ', ""},
            {u'ы', "i"}, {u'ь', ""},   {u'э', "e"},  {u'ю', "u"},  {u'я', "a"},
        };
        QHash<QChar, QString> result;
        for (const auto &[cyrillic, latin] : rows)
            result.insert(QChar(cyrillic), QString::fromLatin1(latin));
        return result;
    }();
    return table;
}

/// Lower case with every combining mark removed after canonical decomposition.
QString foldDiacritics(const QString &word)
{
    // Decomposition splits a letter such as "é" into "e" and a combining mark, which the loop then
    // drops. Recomposing at the end joins whatever can still be joined.
    const QString decomposed = word.toLower().normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            folded += c;
    }
    return folded.normalized(QString::NormalizationForm_C);
}

} // namespace

int words(const QString &text)
{
    return int(runs(text, isLetterOrNumber).size());
}

std::optional<double> cyrillicShare(const QString &text)
{
    int letters = 0;
    int cyrillic = 0;
    for (const QString &character : DictationWordScan::graphemes(text)) {
        if (!isLetter(character))
            continue;
        ++letters;
        const auto codePoints = character.toUcs4();
        // One code point in the range is enough, so a Cyrillic letter followed by a combining
        // accent from another block still counts.
        if (std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return c >= 0x400 && c <= 0x52F; }))
            ++cyrillic;
    }
    if (letters == 0)
        return std::nullopt;
    return double(cyrillic) / double(letters);
}

QStringList normalForm(const QString &word)
{
    QString transliterated;
    for (const QString &character : DictationWordScan::graphemes(foldDiacritics(word))) {
        // The table is keyed by a single UTF-16 unit, so longer graphemes pass through unchanged.
        // The hard and soft signs map to an empty string and vanish.
        const auto it = character.size() == 1 ? translit().constFind(character.at(0)) : translit().constEnd();
        transliterated += it != translit().constEnd() ? *it : character;
    }
    QStringList result;
    // Split again, because one Cyrillic letter can give two Latin ones: "чат" becomes "chat" and
    // then the list k, h, a, t.
    for (QString character : DictationWordScan::graphemes(transliterated)) {
        if (character == QLatin1String("c") || character == QLatin1String("q"))
            character = QStringLiteral("k");
        else if (character == QLatin1String("w"))
            character = QStringLiteral("v");
        else if (character == QLatin1String("y"))
            character = QStringLiteral("i");
        // Compared after the letter mapping, so the "ck" of "back" also collapses to one "k".
        if (result.isEmpty() || result.back() != character)
            result.append(character);
    }
    return result;
}

QList<QStringList> contentWords(const QString &text)
{
    QList<QStringList> result;
    for (const QString &piece : runs(text, isLetter)) {
        QStringList form = normalForm(piece);
        // The length is that of the normal form, not of the written word: "all" shrinks to "al"
        // and is left out, while "щи" grows to "shi" and stays.
        if (form.size() >= 3)
            result.append(std::move(form));
    }
    return result;
}

int editDistance(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());
    // Two rows are enough: previous holds the distances from the first i - 1 characters of a to
    // each prefix of b, and current is filled for i characters.
    std::vector<int> previous(std::size_t(b.size()) + 1);
    std::vector<int> current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[std::size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[std::size_t(j)] =
                std::min({previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The swap after the last row leaves the finished row in previous, and its last entry covers
    // both whole lists.
    return previous.back();
}

bool madeOfSaidWords(const QString &input, const QString &output)
{
    const QList<QStringList> said = contentWords(input);
    const QList<QStringList> produced = contentWords(output);
    // A reply with nothing but short words or numbers has nothing to compare, and the division of
    // support below would say nothing about it.
    if (produced.isEmpty())
        return true;
    qsizetype supported = 0;
    for (const QStringList &p : produced) {
        const bool found = std::any_of(said.begin(), said.end(), [&](const QStringList &s) {
            // Integer form of distance <= 40 % of the longer word. "Воркфлоу" gives "vorkflou" and
            // "workflow" gives "vorkflov": distance 1 over 8 characters, 5 <= 16, so they match.
            // Words of 3 or 4 characters may differ by one edit, words of 5 by two.
            return 5 * editDistance(p, s) <= 2 * int(std::max(p.size(), s.size()));
        });
        if (found)
            ++supported;
    }
    // With three produced words two must be supported, since 2 * 1 < 3.
    return 2 * supported >= produced.size();
}

GuardVerdict verdict(const QString &input, const QString &output)
{
    const int in = words(input);
    const int out = words(output);
    if (out == 0)
        return GuardVerdict::Empty;
    // The reply must have 60 to 140 % of the input's word count, both ends included: 6 to 14 words
    // for an input of 10. An input without words refuses a reply that has some.
    if (10 * out < 6 * in || 14 * in < 10 * out)
        return GuardVerdict::Length;
    const auto inputShare = cyrillicShare(input);
    const auto outputShare = cyrillicShare(output);
    // Refuses when more than half of the Cyrillic share is lost, for example 0.8 falling to 0.3. A
    // text without letters has no share, and the check is then skipped.
    if (inputShare && outputShare && *outputShare < *inputShare / 2)
        return GuardVerdict::Script;
    return madeOfSaidWords(input, output) ? GuardVerdict::Accepted : GuardVerdict::Unsupported;
}

} // namespace ferrick::stt::CleanupGuard
