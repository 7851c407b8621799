#pragma once

#include "FerrickCore/Observable.h"

#include <functional>

namespace ferrick::update {

/// Whether an update found in the background waits for the person: a badge
/// and a menu title instead of a window that interrupts. Exists for the whole
/// run, with or without an engine. Main thread only.
class GentleUpdateReminder final
{
public:
    GentleUpdateReminder() = default;
    GentleUpdateReminder(const GentleUpdateReminder &) = delete;
    GentleUpdateReminder &operator=(const GentleUpdateReminder &) = delete;

    /// Observers hear only real changes.
    const core::Observable<bool> &available() const { return m_available; }
    core::Observable<bool> &available() { return m_available; }
    bool isAvailable() const { return m_available.value(); }

    /// Called after every report, changed or not.
    std::function<void()> onChanged;
    /// Brings the engine's update window forward; set by the driver.
    std::function<void()> showUpdate;

    /// The engine asks whether it should show a scheduled update itself: the
    /// update waits exactly when it would not come with immediate focus; the
    /// answer is `immediateFocus`.
    bool shouldHandleScheduledUpdate(bool immediateFocus);
    /// The engine will show (true) or withhold (false) an update: it waits
    /// exactly when withheld from a check the person did not start.
    void willHandleShowingUpdate(bool willShow, bool userInitiated);
    void didReceiveUserAttention();
    void willFinishUpdateSession();
    /// Calls showUpdate.
    void openUpdate();

private:
    void setAvailable(bool available);

    core::Observable<bool> m_available{false};
};

} // namespace ferrick::update
