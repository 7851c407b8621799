#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::hub {

/// The one compact glance a tap can act on: its text as shown and the action
/// a tap runs. One per application; main thread only.
class GlanceTapAction final
{
public:
    struct Pending {
        QString text;
        std::function<void()> action;
    };

    /// Offers a tappable glance, replacing any earlier one.
    void offer(QString text, std::function<void()> action);
    bool hasPending() const { return m_pending.has_value(); }
    std::optional<QString> pendingText() const;
    /// A tap on the glance showing `tappedText`: when it is the pending
    /// glance's text, the pending pair is cleared, its action runs and the tap
    /// is handled (true); otherwise nothing runs (false).
    bool handleTap(const QString &tappedText);

private:
    std::optional<Pending> m_pending;
};

} // namespace ferrick::hub
