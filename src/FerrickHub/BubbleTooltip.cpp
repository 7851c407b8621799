/*
 * Places the orb's label and decides when it appears. Entering the compact orb starts a delay; its
 * end calls the show callback, while leaving, a press or another state cancels it or hides the
 * label. Returning to Compact starts no delay by itself.
 */
#include "FerrickHub/BubbleTooltip.h"

#include <algorithm>
#include <cmath>

namespace ferrick::hub {

core::Rect BubbleTooltip::frame(const core::Rect &b, const core::Rect &v, core::Size s)
{
    // Y grows upwards. With height 22 the label needs 38 points above; given only 30, a button
    // whose minY is 60 puts it at y 30.
    const double y = s.height + 8 + 8 <= v.maxY() - b.maxY() ? b.maxY() + 8 : b.minY() - 8 - s.height;
    double x = b.midX() - s.width / 2;
    x = std::max(x, v.minX() + 8);
    // Applied last, so the right margin wins if the label cannot fit both.
    x = std::min(x, v.maxX() - 8 - s.width);
    return {{std::round(x), std::round(y)}, s};
}

BubbleTooltipModel::BubbleTooltipModel(Schedule schedule, std::function<void()> show, std::function<void()> hide)
    : m_schedule(std::move(schedule))
    , m_show(std::move(show))
    , m_hide(std::move(hide))
    , m_self(std::make_shared<BubbleTooltipModel *>(this))
{
}

BubbleTooltipModel::~BubbleTooltipModel()
{
    *m_self = nullptr;
    if (m_cancelTimer)
        m_cancelTimer();
}

void BubbleTooltipModel::hoverChanged(bool hovering)
{
    if (!hovering) {
        m_hovering = false;
        cancelAndHide();
        return;
    }
    // Repeated enters must not restart the delay.
    if (m_hovering)
        return;
    m_hovering = true;
    startTimerIfAllowed();
}

void BubbleTooltipModel::startTimerIfAllowed()
{
    if (m_state != core::HubPresentationState::Compact || !m_schedule)
        return;
    if (m_cancelTimer)
        m_cancelTimer();
    m_cancelTimer = m_schedule(BubbleTooltip::hoverDelaySeconds, [weak = std::weak_ptr<BubbleTooltipModel *>(m_self)] {
        const auto self = weak.lock();
        if (!self || !*self)
            return;
        BubbleTooltipModel &model = **self;
        // Already fired, so nothing is left to cancel.
        model.m_cancelTimer = nullptr;
        if (model.m_hovering && !model.m_isVisible) {
            model.m_isVisible = true;
            if (model.m_show)
                model.m_show();
        }
    });
}

void BubbleTooltipModel::cancelAndHide()
{
    if (m_cancelTimer) {
        // Emptied before the call, so a re-entrant call cannot cancel twice.
        Cancel cancel = std::move(m_cancelTimer);
        m_cancelTimer = nullptr;
        cancel();
    }
    if (m_isVisible) {
        m_isVisible = false;
        if (m_hide)
            m_hide();
    }
}

void BubbleTooltipModel::pressed()
{
    // m_hovering stays set, so the label returns only after the pointer leaves and re-enters.
    cancelAndHide();
}

void BubbleTooltipModel::setState(core::HubPresentationState state)
{
    m_state = state;
    if (state != core::HubPresentationState::Compact)
        cancelAndHide();
}

} // namespace ferrick::hub
