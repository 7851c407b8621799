#pragma once

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSMotion.h"
#include "FerrickDesign/DSPlate.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickNotes/NoteColour.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>

// The small painted pieces the Notes tab's parts are made of; used by the
// tab's own files only.

namespace ferrick::notes {

/// A plain button showing one symbol in a colour the owner works out at draw
/// time. Tab reaches it (a click leaves the keyboard where it was); Return,
/// Enter and Space press it; keyboard focus draws the kit's ring.
class NotesSymbolButton final : public QAbstractButton
{
    Q_OBJECT

public:
    using Colour = std::function<QColor(const design::DesignEnvironment &)>;

    NotesSymbolButton(QString symbol, double symbolSize, QSize frame, Colour colour, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_symbol(std::move(symbol))
        , m_symbolSize(symbolSize)
        , m_frame(frame)
        , m_colour(std::move(colour))
    {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(frame);
    }
    void setSymbol(const QString &symbol)
    {
        if (m_symbol == symbol)
            return;
        m_symbol = symbol;
        update();
    }
    const QString &symbol() const { return m_symbol; }
    void setText(const QString &text)
    {
        m_text = text;
        // A long folder name is cut short: the header's title keeps its room.
        setFixedSize(m_text.isEmpty() ? m_frame : QSize(m_frame.width() + 8 + std::min(textWidth(), maxTextWidth), m_frame.height()));
        update();
    }
    QSize sizeHint() const override { return size(); }
    static constexpr int maxTextWidth = 120;
    /// A plate behind the symbol (the row's pin and menu buttons).
    bool plated = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        const QColor colour = m_colour(env);
        // A hidden symbol hides its plate too: the button is invisible and
        // still takes clicks (an unpinned note's pin, a row's menu at rest).
        if (plated && colour.alpha() > 0) {
            painter.setOpacity(colour.alphaF());
            design::DSPlate::role(design::DSRadiusRole::Sm, 1, false)
                .paintBackground(painter, QRectF(QPointF(0, 0), QSizeF(m_frame)), env);
            painter.setOpacity(1);
        }
        const double side = m_symbolSize;
        const QRectF symbolRect((m_frame.width() - side) / 2, (height() - side) / 2, side, side);
        design::DSSymbolCatalogue::paint(painter, symbolRect, m_symbol, colour);
        if (!m_text.isEmpty())
            design::DSKit::drawText(painter, QRectF(m_frame.width(), 0, width() - m_frame.width(), height()),
                                    design::DSKit::font(design::DSFont::text(10, design::DSWeight::regular), env),
                                    m_text, colour);
        if (design::DSKit::showsFocusRing(this))
            design::DSKit::paintFocusRing(
                painter, design::dsClipPath(QRectF(rect()), env.styleTokens(), design::DSRadiusRole::Sm), env);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && !event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            event->accept();
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        design::DSKit::noteFocusIn(this, event);
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        update();
        QAbstractButton::focusOutEvent(event);
    }

private:
    int textWidth() const
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        return int(std::ceil(design::DSKit::textSize(
                                 design::DSKit::font(design::DSFont::text(10, design::DSWeight::regular), env), m_text)
                                 .width()));
    }

    QString m_symbol;
    double m_symbolSize;
    QSize m_frame;
    Colour m_colour;
    QString m_text;
};

namespace entry {

using design::DesignEnvironment;
using design::DesignScope;
using design::DSControlPaint;

inline QColor muted(const DesignEnvironment &env)
{
    return env.paint(DSControlPaint::TextMuted);
}

inline QColor secondary(const DesignEnvironment &env)
{
    return env.paint(DSControlPaint::TextSecondary);
}

inline std::optional<design::ThemeToken> colourToken(const std::optional<NoteColour> &colour)
{
    if (!colour)
        return std::nullopt;
    switch (*colour) {
    case NoteColour::Red: return design::ThemeToken::NoteRed;
    case NoteColour::Orange: return design::ThemeToken::NoteOrange;
    case NoteColour::Yellow: return design::ThemeToken::NoteYellow;
    case NoteColour::Green: return design::ThemeToken::NoteGreen;
    case NoteColour::Teal: return design::ThemeToken::NoteTeal;
    case NoteColour::Blue: return design::ThemeToken::NoteBlue;
    case NoteColour::Purple: return design::ThemeToken::NotePurple;
    }
    return std::nullopt;
}

/// A label of plain text (never rich text) in a design font and ink.
inline QLabel *plainLabel(const QString &text, const design::DSFontSpec &spec, DSControlPaint ink, QWidget *anchor)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    const DesignEnvironment env = DesignScope::environment(anchor);
    label->setFont(design::DSKit::font(spec, env).font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, env.paint(ink));
    label->setPalette(palette);
    return label;
}

/// One line of plain text in a design font, cut at its end with "…" when too
/// long (line breaks read as spaces). Its text changes in place.
class ElidedLabel final : public QWidget
{
public:
    ElidedLabel(QString text, design::DSFontSpec spec, DSControlPaint ink)
        : m_spec(spec)
        , m_ink(ink)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setText(std::move(text));
    }
    QSize sizeHint() const override
    {
        const design::DSStyledFont font = styledFont();
        return {int(std::ceil(design::DSKit::textSize(font, m_text).width())), lineHeight(font)};
    }
    QSize minimumSizeHint() const override { return {0, lineHeight(styledFont())}; }
    const QString &text() const { return m_text; }
    void setText(QString text)
    {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (text == m_text && !accessibleName().isEmpty())
            return;
        m_text = std::move(text);
        setAccessibleName(m_text);
        updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DesignEnvironment env = DesignScope::environment(this);
        design::DSKit::drawContentText(painter, QRectF(rect()), design::DSKit::font(m_spec, env), m_text,
                                       env.paint(m_ink), Qt::AlignVCenter | Qt::AlignLeft);
    }

private:
    design::DSStyledFont styledFont() const { return design::DSKit::font(m_spec, DesignScope::environment(this)); }
    static int lineHeight(const design::DSStyledFont &font) { return int(std::ceil(QFontMetricsF(font.font).height())); }

    QString m_text;
    design::DSFontSpec m_spec;
    DSControlPaint m_ink;
};

/// Draws a rounded box of the elevated fill behind its children; with
/// `outlined`, an inside outline that eases out over 0.18 s from 1 point in
/// the border colour to 1.5 points in the accent while the owner says focused.
class FieldBox final : public QWidget
{
public:
    explicit FieldBox(design::DSRadiusRole role, bool outlined = false)
        : m_role(role)
    {
        if (!outlined)
            return;
        m_focus = new QVariantAnimation(this);
        m_focus->setDuration(180);
        m_focus->setEasingCurve(QEasingCurve::OutCubic);
        m_focus->setStartValue(0.0);
        m_focus->setEndValue(0.0);
        connect(m_focus, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    void setFocused(bool focused, bool reduceMotion)
    {
        if (m_focus)
            design::DSMotion::animateTo(*m_focus, focused ? 1.0 : 0.0, reduceMotion, this);
    }
    QVariantAnimation *focusAnimation() const { return m_focus; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment env = DesignScope::environment(this);
        auto shape = design::DSRoundedRectangle(m_role).fill(env.paint(DSControlPaint::Elevated));
        if (m_focus) {
            const double focused = m_focus->currentValue().toDouble();
            shape = shape.strokeBorder(design::DSKit::blend(env.paint(DSControlPaint::Border),
                                                            env.accentColor(design::DSAccentRole::Mark), focused),
                                       1.0 + 0.5 * focused);
        }
        shape.draw(painter, QRectF(rect()), env.styleTokens());
    }

private:
    design::DSRadiusRole m_role;
    QVariantAnimation *m_focus = nullptr;
};

/// A symbol drawn in a colour, taking no clicks and hidden from accessibility.
class SymbolMark final : public QWidget
{
public:
    SymbolMark(QString symbol, double size, std::function<QColor(const DesignEnvironment &)> colour)
        : m_symbol(std::move(symbol))
        , m_size(size)
        , m_colour(std::move(colour))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(std::ceil(size)) + 2, int(std::ceil(size)) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment env = DesignScope::environment(this);
        const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
        design::DSSymbolCatalogue::paint(painter, box, m_symbol, m_colour(env));
    }

private:
    QString m_symbol;
    double m_size;
    std::function<QColor(const DesignEnvironment &)> m_colour;
};

/// The accent bar over the leading edge of the row whose note is in the
/// editor: 2 points wide, corners of radius 1, 4 points in from the card's top
/// and bottom. Covers its card and follows its size; takes no clicks.
class EditingMarker final : public QWidget
{
public:
    explicit EditingMarker(QWidget *card)
        : QWidget(card)
    {
        setObjectName(QStringLiteral("editingMarker"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        design::DSKit::setAccessibilityHidden(this, true);
        card->installEventFilter(this);
        setGeometry(card->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignScope::environment(this).accentColor(design::DSAccentRole::Mark));
        // The card draws inside the room it keeps for its hover lift.
        const QRectF card = QRectF(rect()).adjusted(design::DSHoverCard::liftRoomX, design::DSHoverCard::liftRoomY,
                                                    -design::DSHoverCard::liftRoomX, -design::DSHoverCard::liftRoomY);
        painter.drawRoundedRect(QRectF(card.left(), card.top() + 4, 2, std::max(card.height() - 8, 0.0)), 1, 1);
    }
};

/// The 3-point colour bar at a row's leading edge.
class ColourBar final : public QWidget
{
public:
    explicit ColourBar(std::optional<design::ThemeToken> token)
        : m_token(token)
    {
        setFixedWidth(3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        design::DSKit::setAccessibilityHidden(this, true);
    }
    void setToken(std::optional<design::ThemeToken> token)
    {
        if (token == m_token)
            return;
        m_token = token;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_token)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignScope::environment(this).themeColor(*m_token));
        painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }

private:
    std::optional<design::ThemeToken> m_token;
};

/// The editor's placeholder, drawn over the empty text view without taking clicks.
class Placeholder final : public QWidget
{
public:
    explicit Placeholder(std::function<QString()> text)
        : m_text(std::move(text))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DesignEnvironment env = DesignScope::environment(this);
        design::DSKit::drawText(painter, QRectF(11, 14, width() - 22, 18), design::DSKit::font(design::DSFont::body, env),
                                m_text(), muted(env), Qt::AlignTop | Qt::AlignLeft);
    }

private:
    std::function<QString()> m_text;
};

/// Drops every store error of a user action; the reload that follows shows what the store holds.
template<typename F>
void quietly(F &&action)
{
    try {
        action();
    } catch (const std::exception &) {
    }
}

} // namespace entry

} // namespace ferrick::notes
