/*
 * Keeps one text item on a hub surface current, using the stored identifier to choose between
 * presenting and updating, and the stored text to skip repeats.
 */
#include "FerrickSysMon/SystemMonitorHubAdapter.h"

#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubSurface.h"

namespace ferrick::sysmon {

SystemMonitorHubAdapter::SystemMonitorHubAdapter(std::shared_ptr<core::HubSurface> surface)
    : m_surface(std::move(surface))
{
}

void SystemMonitorHubAdapter::present(const QString &indicator)
{
    if (m_lastText == indicator)
        return;
    m_lastText = indicator;
    if (!m_contentID) {
        const core::HubContent content{core::HubContentID::make(), core::ModuleID::SystemMonitor, indicator,
                                       core::HubContentLifetime::liveActivity};
        m_contentID = content.id;
        m_surface->present(content);
        return;
    }
    m_surface->update(*m_contentID, core::HubContentMutation::text(indicator));
}

void SystemMonitorHubAdapter::dismiss()
{
    if (!m_contentID)
        return;
    m_surface->dismiss(*m_contentID);
    m_contentID.reset();
    // Without this, presenting the same text after a dismissal would count as a repeat and show
    // nothing.
    m_lastText.reset();
}

} // namespace ferrick::sysmon
