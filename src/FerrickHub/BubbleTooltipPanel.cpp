#include "FerrickHub/BubbleTooltipPanel.h"

#include "FerrickHub/BubbleTooltip.h"
#include "FerrickHub/ThemeWindowAppearance.h"
#include "FerrickHub/WindowShape.h"

#include "FerrickCore/FKWindowLevel.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/ThemeTable.h"
#include "Platform/PanelWindow.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace ferrick::hub {

namespace {

/// The label's font in `style`: the kit's text face at 12 points, medium,
/// with the style's case.
design::DSStyledFont labelFont(design::StyleKey style)
{
    return design::DSFontFactory::styled(design::DSFont::text(12, design::DSWeight::medium), style);
}

class TooltipLabel final : public QWidget
{
public:
    explicit TooltipLabel(bool usesShapes)
        : m_usesShapes(usesShapes)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const std::uint32_t hex = env.theme == design::ThemeTable::ondrelDark() ? 0x282C2F : env.theme.raised;
        // The plate takes the current style's small shape (its radius and corner kind).
        design::DSRoundedRectangle(design::DSRadiusRole::Sm)
            .fill(QColor::fromRgb(hex))
            .draw(painter, QRectF(rect()), env.styleTokens());
        // 8 points either side, as the window's width was measured.
        design::DSKit::drawText(painter, QRectF(rect()).adjusted(8, 0, -8, 0), labelFont(env.style), BubbleTooltip::text,
                                env.themeColor(design::DSColor::text), Qt::AlignCenter);
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (!m_usesShapes || window() == this)
            return;
        // Without a compositor a translucent window is drawn black: the
        // window's shape keeps only the plate.
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        WindowShape::cutTo(*this, design::dsClipPath(QRectF(rect()), env.styleTokens(), design::DSRadiusRole::Sm));
    }

private:
    bool m_usesShapes;
};

} // namespace

double BubbleTooltipPanel::width(design::StyleKey style)
{
    return design::DSKit::textSize(labelFont(style), BubbleTooltip::text).width() + 16;
}

BubbleTooltipPanel::BubbleTooltipPanel(platform::PanelWindowFactory &panels, design::AccentStore &store,
                                       platform::SystemAccentColor *systemAccent, bool usesShapes)
    : m_panel(panels.create({{0, 0}, {width(design::StyleKey::Ondrel), BubbleTooltip::height}}))
{
    m_panel->setTitle(QStringLiteral("Tooltip — Ondrel"));
    m_panel->setIgnoresMouseEvents(true);
    m_panel->setLevel(core::FKWindowLevel::hub);
    m_panel->setCollectionBehavior(337);
    m_appearance.push_back(ThemeWindowAppearance::bind(*m_panel, store));
    auto *label = new TooltipLabel(usesShapes);
    m_label = label;
    if (systemAccent)
        new design::AccentHouse(label, store, *systemAccent, false);
    else
        new design::AccentHouse(label, store, {}, false);
    m_panel->setContentWidget(label);
    // The label only repeats what the orb's own name and description say:
    // assistive technologies do not meet its window at all.
    design::DSKit::setAccessibilityHidden(label->window(), true);
}

BubbleTooltipPanel::~BubbleTooltipPanel()
{
    m_fade.reset();
    m_appearance.clear();
    m_panel->orderOut();
}

void BubbleTooltipPanel::show(const core::Rect &button, const core::Rect &visibleFrame, bool animated)
{
    // Measured in the style the label is drawn in now.
    const double w = width(design::DesignScope::environment(m_label).style);
    m_panel->setFrame(BubbleTooltip::frame(button, visibleFrame, {w, BubbleTooltip::height}), false);
    m_isShown = true;
    if (!animated) {
        if (m_fade)
            m_fade->stop();
        m_panel->setAlphaValue(1);
        m_panel->orderFrontRegardless();
        return;
    }
    // A show while a fade-out runs starts from where that fade is.
    if (!m_panel->isVisible())
        m_panel->setAlphaValue(0);
    m_panel->orderFrontRegardless();
    fadeTo(1, fadeInMs);
}

void BubbleTooltipPanel::hide(bool animated)
{
    m_isShown = false;
    if (!animated) {
        if (m_fade)
            m_fade->stop();
        m_panel->orderOut();
        m_panel->setAlphaValue(1);
        return;
    }
    fadeTo(0, fadeOutMs);
}

void BubbleTooltipPanel::fadeTo(double alpha, int durationMs)
{
    if (!m_fade) {
        m_fade = std::make_unique<QVariantAnimation>();
        m_fade->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(m_fade.get(), &QVariantAnimation::valueChanged, m_fade.get(),
                         [this](const QVariant &value) { m_panel->setAlphaValue(value.toDouble()); });
        // A faded-out tooltip leaves the screen unless it was shown again meanwhile.
        QObject::connect(m_fade.get(), &QVariantAnimation::finished, m_fade.get(), [this] {
            if (!m_isShown && m_fade->endValue().toDouble() == 0) {
                m_panel->orderOut();
                m_panel->setAlphaValue(1);
            }
        });
    }
    m_fade->stop();
    m_fade->setStartValue(m_panel->alphaValue());
    m_fade->setEndValue(alpha);
    m_fade->setDuration(durationMs);
    m_fade->start();
}

} // namespace ferrick::hub
