/*
 * Finds the grapheme before the caret by cutting the text there and stepping back one boundary
 * from the end.
 */
#include "FerrickSTT/CaretNeighbor.h"

#include <QTextBoundaryFinder>

namespace ferrick::stt {

CaretNeighbor CaretNeighbor::resolve(const std::optional<QString> &value, std::optional<qint64> location)
{
    if (!value || !location || *location < 0 || *location > value->size())
        return unknown();
    if (*location == 0)
        return fieldStart();
    const qsizetype cut = qsizetype(*location);
    // Checking both sides keeps a lone high surrogate from being taken for a split pair.
    if (QChar::isHighSurrogate(value->at(cut - 1).unicode()) && cut < value->size()
        && QChar::isLowSurrogate(value->at(cut).unicode()))
        return unknown();
    const QString head = value->left(cut);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.toEnd();
    // For "abc" and location 2 the head is "ab", the boundary 1 and the result "b".
    const qsizetype start = graphemes.toPreviousBoundary();
    return character(head.mid(start < 0 ? 0 : start));
}

} // namespace ferrick::stt
