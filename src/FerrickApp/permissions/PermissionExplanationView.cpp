/*
 * Lays out an icon, heading, body and two buttons at a fixed width, for subclasses that supply the
 * words and callbacks. The constructor builds the fixed part; a subclass may then add a detail
 * under the body and calls setButtons() to finish the view. Keyboard shortcuts click the same
 * buttons as the mouse, so both routes run the same callbacks.
 */
#include "FerrickApp/permissions/PermissionExplanationView.h"

#include "FerrickApp/permissions/PermissionText.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DesignScope.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace ferrick::app {

PermissionExplanationView::PermissionExplanationView(const QString &symbol, std::optional<design::DSTint> tint,
                                                     const QString &heading, const QString &body, int width,
                                                     QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(width);
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(20, 20, 20, 20);
    m_stack->setSpacing(12);

    auto *tile = new design::DSIconTile(symbol, tint.value_or(design::DSTint{}), 44, true, this);
    m_stack->addWidget(tile, 0, Qt::AlignLeft);

    m_column = new QVBoxLayout;
    m_column->setSpacing(6);
    m_heading = new PermissionText(heading, design::DSFont::headline, [](const design::DesignEnvironment &env) {
        return design::DSInk::color(design::DSInkRole::Text, env);
    });
    // Makes a plain text reachable by Tab and click, so that the focus given in showEvent() can
    // also be returned to.
    m_heading->setFocusPolicy(Qt::StrongFocus);
    design::DSKit::setAccessibleValue(m_heading, QAccessible::Heading, QString());
    m_body = new PermissionText(body, design::DSFont::body, [](const design::DesignEnvironment &env) {
        return design::DSInk::color(design::DSInkRole::Secondary, env);
    });
    // The 40 is the 20-point margin on both sides: a width of 380 leaves 340 for text. A change to
    // the margins must be matched here and in addDetail().
    m_heading->setWrapWidth(width - 40);
    m_body->setWrapWidth(width - 40);
    m_column->addWidget(m_heading);
    m_column->addWidget(m_body);
    m_stack->addLayout(m_column);
}

void PermissionExplanationView::addDetail(QWidget *detail)
{
    // A PermissionText needs its wrap width set by hand; other widgets are left to the layout.
    // width() is already final, as the constructor fixed it.
    if (auto *text = qobject_cast<PermissionText *>(detail))
        text->setWrapWidth(width() - 40);
    m_column->addWidget(detail);
}

// Call this once. Another call would add a second pair of buttons and a second set of shortcuts,
// and Qt treats two enabled shortcuts for the same key in one window as ambiguous and does not
// emit activated(). The button accessors return null until it has run.
void PermissionExplanationView::setButtons(const QString &primary, std::function<void()> onPrimary,
                                           const QString &secondary, std::function<void()> onSecondary,
                                           ButtonLayout layout)
{
    m_primary = new design::DSButton(primary, design::DSButton::Variant::Primary, design::DSButton::Size::Regular);
    m_secondary
        = new design::DSButton(secondary, design::DSButton::Variant::Secondary, design::DSButton::Size::Regular);
    // An empty callback is allowed: the press then does nothing.
    connect(m_primary, &QAbstractButton::clicked, this, [onPrimary] {
        if (onPrimary)
            onPrimary();
    });
    connect(m_secondary, &QAbstractButton::clicked, this, [onSecondary] {
        if (onSecondary)
            onSecondary();
    });
    if (layout == ButtonLayout::Row) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(m_secondary);
        row->addWidget(m_primary);
        // The trailing stretch takes the spare width, so the buttons stay together on the leading
        // side.
        row->addStretch(1);
        m_stack->addLayout(row);
    } else {
        auto *column = new QVBoxLayout;
        column->setSpacing(8);
        column->addWidget(m_primary);
        column->addWidget(m_secondary);
        m_stack->addLayout(column);
    }
    auto *returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // Qt reports the keypad's Enter as a different key from Return, so both are bound.
    auto *enterKey = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    auto *escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With window context the keys work while the heading, not a button, holds the focus.
    for (QShortcut *shortcut : {returnKey, enterKey, escapeKey})
        shortcut->setContext(Qt::WindowShortcut);
    // Going through click() means that a disabled button ignores its key as well.
    connect(returnKey, &QShortcut::activated, m_primary, &QAbstractButton::click);
    connect(enterKey, &QShortcut::activated, m_primary, &QAbstractButton::click);
    connect(escapeKey, &QShortcut::activated, m_secondary, &QAbstractButton::click);
}

void PermissionExplanationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is looked up at paint time, so a repaint after a theme change uses the new one.
    painter.fillRect(rect(), design::DesignScope::environment(this).themeColor(design::ThemeToken::Container));
}

void PermissionExplanationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Assistive technologies land on the heading, never on the decorative icon.
    m_heading->setFocus(Qt::OtherFocusReason);
}

} // namespace ferrick::app
