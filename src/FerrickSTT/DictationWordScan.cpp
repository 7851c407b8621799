/*
 * Splits text into grapheme clusters and replaces phrases found at word starts. rewrite() counts
 * in clusters and turns those counts into UTF-16 offsets through the table from graphemeBounds(),
 * so a match cannot cut a cluster in two. Nothing is kept between calls.
 */
#include "FerrickSTT/DictationWordScan.h"

#include <QTextBoundaryFinder>

#include <optional>

namespace ferrick::stt::DictationWordScan {

namespace {

constexpr char16_t kApostrophe = u'\'';
constexpr char16_t kRightSingleQuote = u'\u2019';

/// Start offsets of each grapheme cluster, followed by the text's length.
std::vector<qsizetype> graphemeBounds(const QString &text)
{
    // Holds one entry more than there are clusters: "ab" gives {0, 1, 2} and an empty text {0}.
    // Callers rely on this when they take size() - 1 as the cluster count.
    std::vector<qsizetype> bounds;
    bounds.reserve(std::size_t(text.size()) + 1);
    if (text.isEmpty()) {
        bounds.push_back(0);
        return bounds;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    while (position >= 0) {
        bounds.push_back(position);
        if (position == text.size())
            break;
        position = finder.toNextBoundary();
    }
    if (bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

QString foldApostrophes(QStringView text)
{
    // Swaps one UTF-16 unit for one, so the folded copy keeps the source's length.
    QString folded = text.toString();
    folded.replace(QChar(kRightSingleQuote), QChar(kApostrophe));
    return folded;
}

// A phrase ready for comparison; `characters` counts clusters, not UTF-16 units, because rewrite()
// adds it to a cluster index.
struct Phrase {
    QString folded;
    qsizetype characters = 0;
};

} // namespace

QStringList graphemes(const QString &text)
{
    const std::vector<qsizetype> bounds = graphemeBounds(text);
    QStringList result;
    result.reserve(qsizetype(bounds.size()) - 1);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
        result.append(text.mid(bounds[k], bounds[k + 1] - bounds[k]));
    return result;
}

char32_t firstCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

bool isWordCharacter(QStringView grapheme)
{
    if (grapheme.isEmpty())
        return false;
    // The first code point decides for the whole cluster, so a letter followed by combining marks
    // still counts as a letter.
    const char32_t first = firstCodePoint(grapheme);
    if (first == kApostrophe || first == kRightSingleQuote)
        return true;
    return QChar::isLetterOrNumber(first);
}

QString rewrite(const QString &text, const std::vector<QString> &phrases,
                const std::function<QString(std::size_t, QStringView)> &replacement)
{
    if (phrases.empty())
        return text;

    std::vector<Phrase> prepared;
    prepared.reserve(phrases.size());
    for (const QString &phrase : phrases)
        prepared.push_back({foldApostrophes(phrase), qsizetype(graphemeBounds(phrase).size()) - 1});

    const std::vector<qsizetype> bounds = graphemeBounds(text);
    const qsizetype count = qsizetype(bounds.size()) - 1;
    const auto character = [&](qsizetype k) { return QStringView(text).mid(bounds[k], bounds[k + 1] - bounds[k]); };
    const auto span = [&](qsizetype from, qsizetype to) {
        return QStringView(text).mid(bounds[from], bounds[to] - bounds[from]);
    };

    QString output;
    output.reserve(text.size());
    qsizetype i = 0;
    while (i < count) {
        if (!isWordCharacter(character(i))) {
            output += character(i);
            ++i;
            continue;
        }
        // The end of the whole word is needed for the case where no phrase matches.
        qsizetype wordEnd = i + 1;
        while (wordEnd < count && isWordCharacter(character(wordEnd)))
            ++wordEnd;

        std::optional<std::size_t> kept;
        qsizetype keptLength = 0;
        for (std::size_t p = 0; p < prepared.size(); ++p) {
            const qsizetype n = prepared[p].characters;
            if (n == 0 || i + n > count)
                continue;
            // The window is as many clusters as the phrase has, so a phrase may run over spaces
            // and cover several words.
            if (QString::compare(foldApostrophes(span(i, i + n)), prepared[p].folded, Qt::CaseInsensitive) != 0)
                continue;
            // A phrase must end where a word ends: "cat" does not match in "cats".
            if (i + n < count && isWordCharacter(character(i + n)))
                continue;
            // The strict comparison leaves the earlier phrase in place when two have equal length.
            if (!kept || n > keptLength) {
                kept = p;
                keptLength = n;
            }
        }

        if (kept) {
            // The walk goes on after the matched source, so inserted text is not scanned for
            // further phrases.
            output += replacement(*kept, span(i, i + keptLength));
            i += keptLength;
        } else {
            // Copying the word whole keeps a phrase from matching in its middle.
            output += span(i, wordEnd);
            i = wordEnd;
        }
    }
    return output;
}

} // namespace ferrick::stt::DictationWordScan
