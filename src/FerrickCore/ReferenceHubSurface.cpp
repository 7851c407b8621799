/*
 * Keeps a set of hub contents and a presentation state in step, counting what a drawing surface
 * would do. Presenting into a hidden surface moves it to compact, and dismissing the last content
 * hides it. Other content changes redraw in the current state; both paths end in the laid-out
 * signal.
 */
#include "FerrickCore/ReferenceHubSurface.h"

#include "Platform/Logger.h"

namespace ferrick::core {

ReferenceHubSurface::ReferenceHubSurface(HubSurfaceID identifier, QString displayName,
                                         HubSurfaceCapabilities capabilities)
    : m_identifier(identifier)
    , m_displayName(std::move(displayName))
    , m_capabilities(capabilities)
{
}

void ReferenceHubSurface::transition(HubPresentationState to)
{
    // A repeated state is neither recorded nor signalled, so dismissing on an empty hidden surface
    // stays silent.
    if (to == m_state)
        return;
    if (to == HubPresentationState::Expanded && !m_hasExpandedContentProvider) {
        ++m_refusedTransitionCount;
        platform::Logger(QStringLiteral("app.ferrick.core"), QStringLiteral("surface"))
            .notice(QStringLiteral("%1: expanded refused, no expanded-content provider").arg(m_displayName));
        return;
    }
    m_state = to;
    m_transitions.append(to);
    m_laidOut.emit();
}

void ReferenceHubSurface::present(const HubContent &content)
{
    // Stored before the state changes, so laid-out handlers already find the new content.
    m_contents.present(content);
    if (m_state == HubPresentationState::Hidden)
        transition(HubPresentationState::Compact);
    else
        redraw();
}

void ReferenceHubSurface::dismiss(const HubContentID &id)
{
    m_contents.dismiss(id);
    if (m_contents.isEmpty())
        transition(HubPresentationState::Hidden);
    else
        redraw();
}

void ReferenceHubSurface::update(const HubContentID &id, const HubContentMutation &mutation)
{
    // A mutation the map reports as without effect causes no redraw.
    if (m_contents.update(id, mutation))
        redraw();
}

void ReferenceHubSurface::redraw()
{
    ++m_redrawCount;
    m_laidOut.emit();
}

} // namespace ferrick::core
