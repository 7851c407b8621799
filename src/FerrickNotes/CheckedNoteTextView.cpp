#include "FerrickNotes/CheckedNoteTextView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ferrick::notes {

CheckedNoteTextView::CheckedNoteTextView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { applySpans(); });
}

CheckedNoteTextView::~CheckedNoteTextView() = default;

int CheckedNoteTextView::contentHeight(int atMost) const
{
    // The view keeps its scroll bar until its viewport has the text's height
    // (the last block carries the bottom margin) plus the top margin and one pixel.
    double height = 2 * frameWidth() + document()->documentMargin() + 1;
    for (QTextBlock block = document()->firstBlock(); block.isValid() && height < atMost; block = block.next())
        height += blockBoundingRect(block).height();
    return std::min(int(std::ceil(height)), atMost);
}

void CheckedNoteTextView::setUnderlinedSpans(const std::vector<Span> &spans)
{
    m_spans = spans;
    applySpans();
}

void CheckedNoteTextView::applySpans()
{
    QList<QTextEdit::ExtraSelection> selections;
    const int length = document()->characterCount() - 1;
    for (const Span &span : m_spans) {
        if (span.start < 0 || span.length <= 0 || span.start + span.length > length)
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(span.start);
        selection.cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        selection.format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        selection.format.setUnderlineColor(QColor(0xFF, 0x45, 0x3A));
        selections.append(selection);
    }
    setExtraSelections(selections);
}

void CheckedNoteTextView::showText(const QString &text)
{
    if (this->text() == text)
        return;
    // Remembered before the document changes: its change signal reads text().
    QTextDocument laidOut;
    laidOut.setPlainText(text);
    m_shownText = text;
    m_shownRaw = laidOut.toRawText();
    setPlainText(text);
    // A note opened from the list is typed on at its end.
    moveCursor(QTextCursor::End);
}

QString CheckedNoteTextView::text() const
{
    QString raw = document()->toRawText();
    // Line breaks (LF, CR, CR LF, U+2029) are block ends in the document, all
    // alike: a text as it was shown keeps its own.
    if (raw == m_shownRaw)
        return m_shownText;
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

int CheckedNoteTextView::characterIndexAt(const QPoint &point) const
{
    // The cursor nearest the point lies after the character when the point is
    // on its right half: step back to the character under the point.
    const QTextCursor cursor = cursorForPosition(point);
    const QRect caret = cursorRect(cursor);
    int index = cursor.position();
    if (point.x() < caret.left() && index > cursor.block().position())
        --index;
    else if (index >= cursor.block().position() + cursor.block().length() - 1)
        return -1;
    return index;
}

void CheckedNoteTextView::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    if (menuHook)
        menuHook(characterIndexAt(event->pos()), *menu);
    menu->exec(event->globalPos());
}

void CheckedNoteTextView::mousePressEvent(QMouseEvent *event)
{
    if (menuHook && event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        QMenu menu(this);
        menuHook(characterIndexAt(event->position().toPoint()), menu);
        if (!menu.isEmpty()) {
            menu.exec(event->globalPosition().toPoint());
            event->accept();
            return;
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

} // namespace ferrick::notes
