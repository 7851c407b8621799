#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DesignScope.h"

#include <QEvent>

namespace ferrick::settings {

SettingsLabel::SettingsLabel(const QString &text, design::DSFontSpec font, design::DSInkRole ink, bool selectable,
                             QWidget *parent)
    : design::DSLabel(text, parent)
    , m_font(font)
    , m_ink(ink)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    if (selectable)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    applyDesign();
}

SettingsLabel::~SettingsLabel() = default;

void SettingsLabel::setInk(design::DSInkRole ink)
{
    if (m_ink == ink)
        return;
    m_ink = ink;
    applyDesign();
}

void SettingsLabel::setAccentTint(bool tint)
{
    m_accentTint = tint;
    applyDesign();
}

bool SettingsLabel::event(QEvent *event)
{
    // A label is often made before the subtree it ends up in joins a design
    // scope (inside a button, then a row): it reads the environment again when
    // it is polished and shown, not only when its own parent changes.
    if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange
        || event->type() == QEvent::Polish || event->type() == QEvent::Show)
        applyDesign();
    return design::DSLabel::event(event);
}

void SettingsLabel::setThemeColor(std::optional<design::ThemeToken> token)
{
    m_themeColor = token;
    applyDesign();
}

void SettingsLabel::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    // The kit's label look: the style's face, case and figures; the ink below.
    design::applyLabelLook(this, m_font, design::ThemeToken::Text, env);
    const QColor color = m_themeColor ? env.themeColor(*m_themeColor)
        : m_accentTint               ? env.accentColor(design::DSAccentRole::Tint)
                                     : design::DSInk::color(m_ink, env);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

} // namespace ferrick::settings
