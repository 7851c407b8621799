/*
 * Draws a section title as a small header and stacks it above the section's content in a vertical
 * layout. The style's header anatomy decides between a filled chip and plain text: paints() maps
 * it to colour roles, sizeHint() adds the chip padding and paintEvent() takes the same padding off
 * again. Both resolve the environment afresh on each call, so a style change needs only a new
 * layout pass and a repaint, with no cached state to refresh.
 */
#include "FerrickDesign/DSSettingsSection.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ferrick::design {

namespace {
// sizeHint() measures and paintEvent() draws with this one font. If the two used different fonts,
// tracking or capitals, the text would no longer fit the size that was reserved for it.
DSStyledFont headerFont(const DesignEnvironment &env)
{
    DSStyledFont font = DSKit::font(DSFont::text(11, DSWeight::semibold), env, DSSettingsSectionHeader::tracking);
    font.uppercase = true;
    return font;
}
} // namespace

// An empty `chip` is also the signal paintEvent() tests to skip the background and the padding.
DSSettingsSectionHeader::Paints DSSettingsSectionHeader::paints(HeaderAnatomy anatomy)
{
    if (anatomy == HeaderAnatomy::Chip)
        return {DSControlPaint::Plate, DSControlPaint::Text};
    return {DSControlPaint::TextSecondary, std::nullopt};
}

DSSettingsSectionHeader::DSSettingsSectionHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    // Assistive technologies get the title as it was passed in; the capitals exist only in the
    // font used for drawing.
    setAccessibleName(title);
    DSKit::setAccessibleValue(this, QAccessible::Heading, QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

DSSettingsSectionHeader::~DSSettingsSectionHeader() = default;

QSize DSSettingsSectionHeader::sizeHint() const
{
    const DesignEnvironment env = DesignScope::environment(this);
    const QSizeF text = DSKit::textSize(headerFont(env), m_title);
    const bool chip = env.styleTokens().anatomy.header == HeaderAnatomy::Chip;
    const double h = chip ? chipHorizontalPadding : 0, v = chip ? chipVerticalPadding : 0;
    // Rounding up keeps a fractional text width from being cut off: 40.3 points of text need 41
    // when plain, and 40.3 + 2 × 6 = 52.3, so 53, on a chip.
    return {int(std::ceil(text.width() + 2 * h)), int(std::ceil(text.height() + 2 * v))};
}

bool DSSettingsSectionHeader::event(QEvent *event)
{
    // Font and anatomy both come from the environment, so the size hint may have changed and the
    // parent layout has to ask for it again.
    if (DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QWidget::event(event);
}

void DSSettingsSectionHeader::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    const Paints p = paints(tokens.anatomy.header);
    QPainter painter(this);
    QRectF text = rect();
    QColor ink;
    if (p.chip) {
        DSRoundedRectangle(DSRadiusRole::Sm).fill(env.paint(*p.chip)).draw(painter, rect(), tokens);
        // Mirrors the padding added in sizeHint(), which leaves exactly the measured text area
        // inside the chip.
        text.adjust(chipHorizontalPadding, chipVerticalPadding, -chipHorizontalPadding, -chipVerticalPadding);
        ink = env.paint(p.label);
    } else {
        // The secondary ink, so that a menu house draws it in the system's secondary colour.
        ink = DSInk::color(DSInkRole::Secondary, env);
    }
    DSKit::drawText(painter, text, headerFont(env), m_title, ink);
}

// The header is created without a parent; adding it to the layout installed on this widget makes
// the section its parent and owner.
DSSettingsSection::DSSettingsSection(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_header(new DSSettingsSectionHeader(title))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(headerSpacing);
    // Left alignment keeps the header, and so its chip, at its own width at the left edge of a
    // wider section.
    m_layout->addWidget(m_header, 0, Qt::AlignLeft);
}

DSSettingsSection::~DSSettingsSection() = default;

QString DSSettingsSection::title() const
{
    return m_header->title();
}

// Content stacks downwards in call order and becomes a child of the section. The layout's spacing
// applies between any two neighbours, so later widgets are also 4 points apart.
void DSSettingsSection::addWidget(QWidget *content)
{
    m_layout->addWidget(content);
}

} // namespace ferrick::design
