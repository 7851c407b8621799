/*
 * Turns the tracker's raw dock hits into application hovers and passes on only the changes. Each
 * hit goes from the tracker through report() to hoverOf(), is compared with the last hover and
 * then reaches onHoverChange. Once running, stop() must come before another start() has any
 * effect.
 */
#include "FerrickApp/switcher/DockHoverObserver.h"

namespace ferrick::app {

DockHoverObserver::DockHoverObserver(std::unique_ptr<platform::DockIconTracker> tracker, Identify identify,
                                     std::function<bool()> isTrusted)
    : m_tracker(std::move(tracker))
    , m_identify(std::move(identify))
    , m_isTrusted(std::move(isTrusted))
{
}

DockHoverObserver::~DockHoverObserver()
{
    stop();
}

void DockHoverObserver::start()
{
    if (m_running || !m_tracker || (m_isTrusted && !m_isTrusted()))
        return;
    // Makes the first report after a start count as a change even if it is none, which would
    // otherwise equal the cleared m_last.
    m_reported = false;
    m_last.reset();
    // A tracker that cannot follow the pointer still counts as running: a
    // further start does nothing until stop(), as with a dock that never reports.
    m_running = true;
    m_tracker->start([this](const std::optional<platform::DockIconHit> &hit) { report(hit); });
}

void DockHoverObserver::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_tracker->stop();
}

std::optional<dock::DockItemHover> DockHoverObserver::hoverOf(const std::optional<platform::DockIconHit> &hit,
                                                              const Identify &identify)
{
    if (!hit || !identify)
        return std::nullopt;
    const auto [bundleID, name] = identify(*hit);
    if (!bundleID || bundleID->isEmpty())
        return std::nullopt;
    return dock::DockItemHover{*bundleID, name.isEmpty() ? *bundleID : name, QRectF(hit->iconRect)};
}

void DockHoverObserver::report(const std::optional<platform::DockIconHit> &hit)
{
    if (!m_running)
        return;
    const std::optional<dock::DockItemHover> item = hoverOf(hit, m_identify);
    if (m_reported && item == m_last)
        return;
    // Stored before the keepsHover check, so that after a held-back leave the same button differs
    // from m_last and is reported again.
    m_reported = true;
    m_last = item;
    if (!item && keepsHover && keepsHover())
        return;
    if (onHoverChange)
        onHoverChange(item);
}

} // namespace ferrick::app
