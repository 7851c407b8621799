/*
 * Splits query and target into comparable characters, then walks the query once, matching each
 * character at the earliest position still free in the target and adding up points.
 */
#include "FerrickClipboard/ClipboardFuzzyMatch.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace ferrick::clipboard::ClipboardFuzzyMatch {

namespace {

// Grapheme clusters of the lower-cased text, each in NFC so that canonically
// equivalent clusters compare equal.
QStringList characters(const QString &text)
{
    const QString lowered = text.toLower();
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lowered);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result.append(lowered.mid(start, end - start).normalized(QString::NormalizationForm_C));
        start = end;
    }
    return result;
}

} // namespace

std::optional<int> score(const QString &query, const QString &target)
{
    const QStringList q = characters(query);
    if (q.isEmpty())
        return 0;
    const QStringList t = characters(target);
    if (t.isEmpty())
        return std::nullopt;

    qsizetype p = 0;
    int s = 0;
    int streak = 0;
    for (const auto &c : q) {
        if (p >= t.size())
            return std::nullopt;
        // Taking the earliest match is enough to decide whether the query fits, though another
        // alignment might score higher.
        const qsizetype found = t.indexOf(c, p);
        if (found < 0)
            return std::nullopt;
        // A match at position 0 counts as adjacent, since p starts there. Against "abc", "ab"
        // scores 3 + 4 + 5 = 12 and "ac" scores 3 + 1 + 5 = 9, the 5 being the start bonus.
        if (found == p) {
            ++streak;
            s += streak + 2;
        } else {
            s += 1;
            streak = 0;
        }
        p = found + 1;
    }
    const qsizetype first = t.indexOf(q.front());
    if (first >= 0 && first < 5)
        s += int(5 - first);
    return s;
}

} // namespace ferrick::clipboard::ClipboardFuzzyMatch
