#pragma once

#include "FerrickCore/HubContentMap.h"
#include "FerrickCore/HubSurface.h"
#include "FerrickCoreTypes/Signal.h"

#include <QList>

namespace ferrick::core {

/// An in-process hub surface with the contract's exact behaviour and no window:
/// the surface the tests of every surface user run against. It records what a
/// real surface would draw: each transition, each redraw in the current state
/// and each refused transition.
class ReferenceHubSurface final : public HubSurface
{
public:
    /// Defaults describe the notch surface ("Notch", expansion, hover, live activities).
    explicit ReferenceHubSurface(HubSurfaceID identifier = HubSurfaceID::Notch,
                                 QString displayName = QStringLiteral("Notch"),
                                 HubSurfaceCapabilities capabilities = HubSurfaceCapabilities::of(
                                     {HubSurfaceCapabilities::supportsExpansion, HubSurfaceCapabilities::supportsHover,
                                      HubSurfaceCapabilities::supportsLiveActivities}));

    HubSurfaceID identifier() const override { return m_identifier; }
    QString displayName() const override { return m_displayName; }
    HubSurfaceCapabilities capabilities() const override { return m_capabilities; }
    Rect compactBounds() const override { return m_compactBounds; }
    Rect expandedBounds() const override { return m_expandedBounds; }
    HubPresentationState presentationState() const override { return m_state; }
    void transition(HubPresentationState to) override;
    bool hasContent() const override { return !m_contents.isEmpty(); }
    void present(const HubContent &content) override;
    void dismiss(const HubContentID &id) override;
    void update(const HubContentID &id, const HubContentMutation &mutation) override;

    void setCompactBounds(const Rect &bounds) { m_compactBounds = bounds; }
    void setExpandedBounds(const Rect &bounds) { m_expandedBounds = bounds; }
    /// Stands in for the interaction half's expanded-content provider: while
    /// false, a transition to expanded is refused. True initially.
    void setHasExpandedContentProvider(bool has) { m_hasExpandedContentProvider = has; }

    /// The held contents in order.
    QList<HubContent> contents() const { return m_contents.contents(); }
    /// Every state the surface laid itself out for, in order.
    const QList<HubPresentationState> &transitions() const { return m_transitions; }
    /// How often it redrew in its current state (present/dismiss/update without
    /// a state change).
    int redrawCount() const { return m_redrawCount; }
    /// Transitions refused (expanded without a provider).
    int refusedTransitionCount() const { return m_refusedTransitionCount; }

    /// Emitted after every transition and redraw.
    Signal<> &laidOut() { return m_laidOut; }

private:
    void redraw();

    HubSurfaceID m_identifier;
    QString m_displayName;
    HubSurfaceCapabilities m_capabilities;
    Rect m_compactBounds;
    Rect m_expandedBounds;
    HubPresentationState m_state = HubPresentationState::Hidden;
    HubContentMap m_contents;
    bool m_hasExpandedContentProvider = true;
    QList<HubPresentationState> m_transitions;
    int m_redrawCount = 0;
    int m_refusedTransitionCount = 0;
    Signal<> m_laidOut;
};

} // namespace ferrick::core
