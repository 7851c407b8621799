#pragma once

#include <QWidget>

namespace ferrick::design {

/// A text that a view paints itself, as assistive technologies meet it: a
/// static text element named with the text, laid over where it is drawn. It
/// draws nothing, lets the pointer through, and is left out of the tree
/// while it has no text. Main thread only.
class DSSpokenText final : public QWidget
{
public:
    explicit DSSpokenText(QWidget *parent);

    QString text() const { return accessibleName(); }
    /// Names the element; an empty text leaves it out of the tree.
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ferrick::design
