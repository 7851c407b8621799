/*
 * Loads the bubble's anchor from the defaults once, at construction, then answers from memory and
 * writes each change back. The two wiring functions close a loop: a drop on a wired surface
 * reaches `setAnchor`, whose `onChanged` hands the new anchor to the listed surfaces. Both lambdas
 * hold the settings weakly: `onChanged` is stored in the settings themselves, so a shared pointer
 * in it would keep them alive for good.
 */
#include "FerrickHub/BubbleAnchorSettings.h"

#include "Platform/DefaultsStore.h"

#include <cmath>

namespace ferrick::hub {

namespace {

BubbleAnchor loadAnchor(const platform::DefaultsStore &defaults)
{
    const BubbleEdge edge = defaults.stringValue(BubbleAnchorSettings::edgeKey) == QStringLiteral("left")
        ? BubbleEdge::Left
        : BubbleEdge::Right;
    double fraction = BubbleAnchor::defaultFraction;
    // Only a stored number counts: a string that reads as one does not.
    const QVariant stored = defaults.value(BubbleAnchorSettings::fractionKey);
    const auto type = stored.typeId();
    // A value of another type, an unsigned integer included, leaves the default fraction in place.
    if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int) {
        const double value = stored.toDouble();
        if (std::isfinite(value))
            fraction = value;
    }
    return {edge, fraction};
}

} // namespace

BubbleAnchorSettings::BubbleAnchorSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_anchor(loadAnchor(defaults))
{
}

void BubbleAnchorSettings::setAnchor(const BubbleAnchor &anchor)
{
    if (anchor == m_anchor)
        return;
    // Replaced before anyone is told, so a handler that calls `anchor()` gets the new one.
    m_anchor = anchor;
    m_changed.emit();
    m_defaults.setValue(edgeKey, anchor.isLeft() ? QStringLiteral("left") : QStringLiteral("right"));
    m_defaults.setValue(fractionKey, anchor.fraction());
    if (onChanged)
        onChanged();
}

namespace BubbleAnchorWiring {

void wire(BubbleAnchorHosting &host, const std::shared_ptr<BubbleAnchorSettings> &settings)
{
    host.setAnchor(settings->anchor());
    host.onAnchorDrop = [weak = std::weak_ptr<BubbleAnchorSettings>(settings)](const BubbleAnchor &anchor) {
        if (const auto held = weak.lock())
            held->setAnchor(anchor);
    };
}

void keepInSync(const std::shared_ptr<BubbleAnchorSettings> &settings,
                std::function<std::vector<BubbleAnchorHosting *>()> surfaces)
{
    // This takes the single `onChanged` slot; other listeners have to use `observe`.
    settings->onChanged = [weak = std::weak_ptr<BubbleAnchorSettings>(settings), surfaces = std::move(surfaces)] {
        const auto held = weak.lock();
        if (!held || !surfaces)
            return;
        // The list is asked for anew on each change, so surfaces made later are reached too. Its
        // pointers are dereferenced unchecked and must be live and not null.
        for (BubbleAnchorHosting *host : surfaces())
            host->setAnchor(held->anchor());
    };
}

} // namespace BubbleAnchorWiring

} // namespace ferrick::hub
