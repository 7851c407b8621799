#pragma once

#include <QPlainTextEdit>

#include <functional>
#include <vector>

class QMenu;

namespace ferrick::notes {

/// The note editor's plain-text view. Ready for text checking: spans to
/// underline (UTF-16 offsets, as QString counts) are drawn as extra
/// selections (one straight red line, whatever the finding's kind), outside the text, its undo and what is copied; a context-menu
/// hook gets the character index under the pointer. Shows its placeholder
/// while empty.
class CheckedNoteTextView final : public QPlainTextEdit
{
    Q_OBJECT
public:
    struct Span {
        int start = 0;
        int length = 0;
        bool operator==(const Span &) const = default;
    };

    explicit CheckedNoteTextView(QWidget *parent = nullptr);
    ~CheckedNoteTextView() override;

    /// Replaces the underlined spans; spans outside the text are dropped.
    void setUnderlinedSpans(const std::vector<Span> &spans);
    const std::vector<Span> &underlinedSpans() const { return m_spans; }
    /// Called with the character index under the pointer and the menu about to
    /// show, so findings can add their entries at its top; unset: the standard
    /// menu. A left click on a character for which the hook adds entries opens
    /// a menu of just those at once, without moving the caret.
    std::function<void(int characterIndex, QMenu &menu)> menuHook;
    /// The character under `point` (viewport coordinates); -1 past the end of a line.
    int characterIndexAt(const QPoint &point) const;

    /// Replaces the text when it differs and puts the caret at its end.
    void showText(const QString &text);
    /// The note's text as shown: non-breaking spaces and line separators stay
    /// as they are (the document's plain text turns them into plain ones),
    /// and a text not edited since showText() is that text exactly.
    QString text() const;
    /// How high the whole text is laid out at the current width, counted no
    /// further than `atMost` (a long note is not laid out to its end).
    int contentHeight(int atMost) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applySpans();
    std::vector<Span> m_spans;
    /// The text last given to showText(), and the document's raw text right after.
    QString m_shownText;
    QString m_shownRaw;
};

} // namespace ferrick::notes
