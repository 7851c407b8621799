#pragma once

#include "FerrickDesign/DSTokens.h"
#include "FerrickLimits/LimitsFormatter.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace ferrick::limits {

/// The call to action of a footer line: its text in the accent's text colour
/// (or the primary text colour where the accent would read as a warning), no
/// frame. A Tab stop that Return and Space press, with the focus ring round
/// it while the keyboard is on it. Main thread only.
class LimitsFooterButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LimitsFooterButton(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    /// The colour the text is drawn in here.
    QColor ink() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
};

/// One provider's line in the hub footer: the segments of a formatter line
/// in one monospaced line of 10 points, each in its ink's colour. A click
/// anywhere (or the accessible action "Refresh limits") runs `onTapLine`; a
/// call-to-action segment becomes a button running `onTapCTA`, drawn only
/// when that is given. Screen readers read the line's spoken text. Main thread only.
class LimitsFooterRow final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString helpText = QStringLiteral("Refresh the limits");
    static inline const QString ctaHelpText = QStringLiteral("Turn on Claude's official percent");
    static inline const QString refreshActionName = QStringLiteral("Refresh limits");
    static constexpr double leadingInset = 16;
    static constexpr double height = 12;

    LimitsFooterRow(LimitsFormatter::Line line, std::function<void()> onTapLine, std::function<void()> onTapCTA,
                    QWidget *parent = nullptr);
    ~LimitsFooterRow() override;

    /// The colour token of an ink; labels turn primary while the pointer is over the row.
    static design::ThemeToken color(LimitsInk ink, bool hovering);
    /// The footer's font (monospaced system font, 10 points, regular).
    static QFont font();
    /// The width `text` takes in the footer's font.
    static double textWidth(const QString &text);

    const LimitsFormatter::Line &line() const { return m_line; }
    /// Shows `line` on the same row: new figures keep the row (and with it the
    /// pointer's hover and a screen reader's place) where it is.
    void setLine(LimitsFormatter::Line line);
    bool isHovering() const { return m_hovering; }
    /// The call-to-action button; null without one.
    LimitsFooterButton *ctaButton() const { return m_cta; }
    /// Runs the line's tap (what a click and the accessible action do).
    void tapLine();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double mainWidth() const;
    void placeCTA();

    LimitsFormatter::Line m_line;
    std::function<void()> m_onTapLine;
    std::function<void()> m_onTapCTA;
    LimitsFooterButton *m_cta = nullptr;
    bool m_hovering = false;
};

} // namespace ferrick::limits
