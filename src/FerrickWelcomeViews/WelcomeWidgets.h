#pragma once

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/ThemeModel.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickSettings/SettingsLabel.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class QBoxLayout;

namespace ferrick::welcome {

/// A line of welcome text: `size` points at `weight`, in a theme colour
/// (primary text, secondary text, success, …), wrapping unless asked not to.
settings::SettingsLabel *welcomeText(const QString &text, double size, int weight, design::ThemeToken color,
                                     QWidget *parent = nullptr);
/// The same in a kit font (title, body).
settings::SettingsLabel *welcomeText(const QString &text, const design::DSFontSpec &font, design::ThemeToken color,
                                     QWidget *parent = nullptr);

/// A page's heading in the title font and the primary text colour, wrapping.
/// Assistive technologies meet it as a heading: the role is set before the
/// text, because a label whose text was set first keeps the label role.
/// `announce()` puts the accessibility focus on it (one focus event), which
/// the welcome does once per step.
class WelcomeHeading final : public design::DSLabel
{
    Q_OBJECT

public:
    explicit WelcomeHeading(const QString &text, QWidget *parent = nullptr);
    ~WelcomeHeading() override;

    void announce();
    /// How many times the heading was announced.
    int announcements() const { return m_announcements; }

protected:
    bool event(QEvent *event) override;

private:
    void applyDesign();

    int m_announcements = 0;
};

/// A symbol of the catalogue in a theme colour, `pointSize` high (the size
/// a symbol takes at that font size), centred in a frame `frameWidth` wide
/// (0: as wide as the symbol). Hidden from accessibility.
class WelcomeSymbol final : public QWidget
{
    Q_OBJECT

public:
    WelcomeSymbol(const QString &name, double pointSize, design::ThemeToken color, int frameWidth = 0,
                  QWidget *parent = nullptr);
    ~WelcomeSymbol() override;

    /// The same in the accent's text colour.
    static WelcomeSymbol *accent(const QString &name, double pointSize, int frameWidth = 0, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    double m_side;
    design::ThemeToken m_color;
    int m_frameWidth;
    bool m_accent = false;
};

/// A small busy indicator: twelve spokes in the secondary text colour, the
/// bright one turning a step every 1/12 s while it is on screen. Hidden from
/// accessibility (the line beside it says what is happening).
class WelcomeSpinner final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int side = 14;
    explicit WelcomeSpinner(QWidget *parent = nullptr);
    ~WelcomeSpinner() override;

    bool isSpinning() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

/// A surface holding a row or column of content on the kit's plate (design
/// radius 8, full opacity, bordered), inset by `inset` on every side. With
/// `outlined` the border gives way to a 1.5-point outline in the primary
/// text colour (a selected card).
class WelcomePlate : public QWidget
{
    Q_OBJECT

public:
    WelcomePlate(QBoxLayout *layout, int inset, QWidget *parent = nullptr);
    ~WelcomePlate() override;

    QBoxLayout *contentLayout() const { return m_layout; }
    void setOutlined(bool outlined);
    bool isOutlined() const { return m_outlined; }
    void setCornerRadius(double radius);
    /// Draws the keyboard-focus ring over the plate's face while `owner`
    /// shows one: a button whose face is this plate, which covers it.
    void setFocusRingOwner(const QWidget *owner);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QBoxLayout *m_layout;
    const QWidget *m_ringOwner = nullptr;
    bool m_outlined = false;
    double m_cornerRadius = 8;
};

/// Lays `widgets` out in a row, vertically centred, `spacing` apart.
QBoxLayout *welcomeRow(int spacing);
/// A column aligned leading, `spacing` apart.
QBoxLayout *welcomeColumn(int spacing);

/// Takes every item out of `layout`, deleting its widgets later (a press
/// that caused the rebuild may still be running in one of them).
void clearLayout(QBoxLayout *layout);

/// The symbol side that text of `fontSize` points gives a symbol drawn beside it.
double welcomeSymbolSide(double fontSize);

} // namespace ferrick::welcome
