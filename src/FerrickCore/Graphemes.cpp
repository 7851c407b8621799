#include "FerrickCore/Graphemes.h"

#include <QTextBoundaryFinder>

namespace ferrick::core {

namespace {

/// Whether a cluster boundary lies on both sides of `c` whatever its
/// neighbours are (except between CR and LF): code units below the combining
/// marks (U+0300) and the Cyrillic letters are no extending or spacing mark, no
/// prepended mark or joiner, no half of a surrogate pair, regional indicator
/// or Hangul syllable, the only things that hold two characters together.
bool standsAlone(char16_t c)
{
    return c < 0x0300 || (c >= 0x0400 && c <= 0x0482) || (c >= 0x048A && c <= 0x052F);
}

} // namespace

QStringList graphemes(const QString &text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        result.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return result;
}

qsizetype graphemeCount(const QString &text)
{
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isGraphemeBoundary(QStringView text, qsizetype position)
{
    if (position < 0 || position > text.size())
        return false;
    if (position == 0 || position == text.size())
        return true;
    const char16_t before = text[position - 1].unicode();
    const char16_t after = text[position].unicode();
    // The common case decided from the two neighbours, without a walk over
    // the whole text.
    if (standsAlone(before) && standsAlone(after))
        return !(before == u'\r' && after == u'\n');
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.setPosition(position);
    return finder.isAtBoundary();
}

} // namespace ferrick::core
