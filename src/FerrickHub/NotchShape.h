#pragma once

#include <QPainterPath>
#include <QRectF>

namespace ferrick::hub {

/// Shoulder (top radius) and hem (bottom radius) of the compact and expanded body.
namespace NotchSilhouette {
inline constexpr double compactShoulder = 6;
inline constexpr double compactHem = 14;
inline constexpr double expandedShoulder = 15;
inline constexpr double expandedHem = 20;
} // namespace NotchSilhouette

/// The outline of the notch body in view coordinates (top left, y down): a
/// full-width top edge whose shoulders flare outward, a body inset by the
/// shoulder on both sides and bottom corners rounded with the hem. Both radii
/// move together when the outline animates (`interpolated`).
struct NotchShape {
    double topCornerRadius = 0;
    double bottomCornerRadius = 0;

    struct Radii {
        double shoulder = 0;
        double hem = 0;
        friend bool operator==(const Radii &, const Radii &) = default;
    };

    /// Both radii shrunk by one factor until two shoulders plus two hems fit
    /// across and one of each fits down; negative radii count as 0.
    static Radii fittedRadii(const QRectF &rect, double shoulder, double hem);
    QPainterPath path(const QRectF &rect) const;

    /// The compact and the expanded body's outline.
    static NotchShape compact() { return {NotchSilhouette::compactShoulder, NotchSilhouette::compactHem}; }
    static NotchShape expanded() { return {NotchSilhouette::expandedShoulder, NotchSilhouette::expandedHem}; }
    /// Both radii `progress` of the way from `from` to `to`; progress outside
    /// 0…1 reaches past the ends (a spring that overshoots), a non-finite one
    /// gives `to`.
    static NotchShape interpolated(const NotchShape &from, const NotchShape &to, double progress);

    friend bool operator==(const NotchShape &, const NotchShape &) = default;
};

} // namespace ferrick::hub
