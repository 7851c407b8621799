#pragma once

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DesignEnvironment.h"

#include <QWidget>

#include <functional>

namespace ferrick::app {

/// A block of text in a design font and a colour taken from the design
/// environment, wrapped to the width it is given (or kept on one line).
/// Assistive technologies read it as static text.
class PermissionText final : public QWidget
{
    Q_OBJECT

public:
    using Ink = std::function<QColor(const design::DesignEnvironment &)>;

    PermissionText(const QString &text, design::DSFontSpec font, Ink ink, bool wraps = true,
                   QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setInk(Ink ink);
    /// At most this many lines (0: no limit).
    void setMaximumLines(int lines);
    /// The width the size hint wraps at, where the caller knows it (320 otherwise).
    void setWrapWidth(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF textBounds(double width) const;

    QString m_text;
    design::DSFontSpec m_font;
    Ink m_ink;
    bool m_wraps;
    int m_maximumLines = 0;
    int m_wrapWidth = 320;
};

} // namespace ferrick::app
