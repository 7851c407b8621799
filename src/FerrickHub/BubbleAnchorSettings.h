#pragma once

#include "FerrickHub/BubbleAnchor.h"

#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::hub {

/// Where the bubble sits, one anchor for every display, kept in the defaults:
/// "ferrick.bubble.anchor.edge" ("left", or "right" for every other edge) and
/// "ferrick.bubble.anchor.fraction" (a double). Main thread only.
class BubbleAnchorSettings final
{
public:
    static inline const QString edgeKey = QStringLiteral("ferrick.bubble.anchor.edge");
    static inline const QString fractionKey = QStringLiteral("ferrick.bubble.anchor.fraction");

    /// Exactly "left" gives the left edge, anything else the right; a finite
    /// stored number gives the fraction (clamped), anything else 0.6. Writes nothing.
    explicit BubbleAnchorSettings(platform::DefaultsStore &defaults);

    const BubbleAnchor &anchor() const { return m_anchor; }
    /// A different anchor is stored (edge, then fraction), observers are
    /// notified and `onChanged` is called; the same anchor does nothing.
    void setAnchor(const BubbleAnchor &anchor);

    /// The one change callback; a new assignment replaces the old one.
    std::function<void()> onChanged;
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    platform::DefaultsStore &m_defaults;
    BubbleAnchor m_anchor;
    core::Signal<> m_changed;
};

/// What a surface that sits at a screen edge offers the anchor wiring.
class BubbleAnchorHosting
{
public:
    virtual ~BubbleAnchorHosting() = default;
    virtual BubbleAnchor anchor() const = 0;
    virtual void setAnchor(const BubbleAnchor &anchor) = 0;
    /// Called by the surface when the user dropped it at a new anchor.
    std::function<void(const BubbleAnchor &)> onAnchorDrop;
};

/// Binds the stored anchor to the bubble surfaces.
namespace BubbleAnchorWiring {
/// Gives `host` the stored anchor and makes its drops store theirs (a drop
/// after the settings are gone does nothing).
void wire(BubbleAnchorHosting &host, const std::shared_ptr<BubbleAnchorSettings> &settings);
/// Every stored change goes to each surface `surfaces` lists at that moment.
void keepInSync(const std::shared_ptr<BubbleAnchorSettings> &settings,
                std::function<std::vector<BubbleAnchorHosting *>()> surfaces);
} // namespace BubbleAnchorWiring

} // namespace ferrick::hub
