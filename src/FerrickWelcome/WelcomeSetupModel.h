#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"
#include "FerrickWelcome/WelcomePolling.h"
#include "FerrickWelcome/WelcomeSetupRow.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::welcome {

/// The states of the welcome's setup rows. A press turns into a permission
/// request or the speech model's download; the grants are re-read whenever
/// the holder takes the model up, when Ondrel becomes active or the
/// permissions change (recheckIfOnScreen), and every 0.5 s while the
/// Accessibility grant is pending. Main thread only. Request completions and
/// ticks hold the model weakly and do nothing once it is gone.
class WelcomeSetupModel final : public std::enable_shared_from_this<WelcomeSetupModel>
{
public:
    using Completion = std::function<void(permissions::PermissionState)>;

    /// What the model reads and calls; every member must be set.
    struct Inputs {
        /// Reads a grant without asking.
        std::function<permissions::PermissionState(permissions::PermissionKind)> check;
        /// Whether this system has what the grant stands for; a refused grant
        /// whose facility is missing reads Unavailable. Empty: every facility is there.
        std::function<bool(permissions::PermissionKind)> isAvailable;
        /// Asks for a grant; the completion runs on the main thread, perhaps never.
        std::function<void(permissions::PermissionKind, Completion)> request;
        /// The offered speech model is installed and chosen.
        std::function<bool()> isModelReady;
        /// Starts the offered speech model's download.
        std::function<void()> downloadModel;
        /// Reopens Ondrel so a grant takes effect.
        std::function<void()> relaunch;
        std::shared_ptr<WelcomePolling> poller;
        /// Seconds on any steady scale.
        std::function<double()> now;
    };

    static constexpr double pollIntervalSeconds = 0.5;
    /// How long a pending Accessibility request waits before the row is stuck.
    static constexpr double stuckAfterSeconds = 20;

    static std::shared_ptr<WelcomeSetupModel> make(std::vector<WelcomeSetupRow> rows, Inputs inputs);
    ~WelcomeSetupModel();
    WelcomeSetupModel(const WelcomeSetupModel &) = delete;
    WelcomeSetupModel &operator=(const WelcomeSetupModel &) = delete;

    const std::vector<WelcomeSetupRow> &rows() const { return m_rows; }
    /// The speech model row is On exactly while the model is ready; any other
    /// row has its stored state, Idle when none is stored.
    SetupRowState state(WelcomeSetupRow row) const;
    const std::map<WelcomeSetupRow, SetupRowState> &states() const { return m_states; }
    /// True from the first press on any row.
    bool touched() const { return m_touched; }
    /// How many rows are on.
    int onCount() const;
    /// Empty until the first press; then the names of the permission rows not
    /// on, in row order (the speech model is never named, nor a row this
    /// system cannot turn on: it reads Unavailable).
    QStringList notOnYetNames() const;
    bool isPolling() const { return m_pollHandle != nullptr; }
    bool screenLeft() const { return m_screenLeft; }

    /// The row's action.
    void press(WelcomeSetupRow row);
    /// Reopens Ondrel (a row that needs a reopen).
    void relaunch();
    /// Ends the poll and marks the screen as left; states are kept.
    void stop();
    /// One poll step (the poller's tick).
    void tick();
    /// Re-reads the grants and restarts the poll, unless the screen was left.
    void recheckIfOnScreen();
    /// The speech model's readiness may have changed: tells observers.
    void modelReadinessChanged();
    /// The holder takes the model up again: screen not left, re-read, poll.
    void takeUp();

    /// Fires after `states` or `touched` changed, and on modelReadinessChanged().
    core::Signal<> changed;

private:
    WelcomeSetupModel(std::vector<WelcomeSetupRow> rows, Inputs inputs);
    void refresh();
    void startPollingIfNeeded();
    void apply(permissions::PermissionState result, WelcomeSetupRow row);
    /// Denied, or Unavailable when the grant's facility is missing.
    SetupRowState refused(WelcomeSetupRow row) const;
    SetupRowState read(WelcomeSetupRow row, permissions::PermissionState observed) const;
    void setState(WelcomeSetupRow row, SetupRowState state);
    bool hasRow(WelcomeSetupRow row) const;

    std::vector<WelcomeSetupRow> m_rows;
    Inputs m_inputs;
    std::map<WelcomeSetupRow, SetupRowState> m_states;
    bool m_touched = false;
    std::unique_ptr<WelcomePollHandle> m_pollHandle;
    bool m_screenLeft = false;
    std::optional<double> m_accessibilityPressedAt;
    /// Ondrel's consent dialog for Accessibility is open (its answer has not come back).
    bool m_accessibilityAsking = false;
};

/// Keeps one setup model for the current rows while the person moves between
/// the setup step and the try-it steps.
class WelcomeSetupHolder final
{
public:
    using Make = std::function<std::shared_ptr<WelcomeSetupModel>(std::vector<WelcomeSetupRow>)>;

    explicit WelcomeSetupHolder(Make make);
    ~WelcomeSetupHolder();

    /// None until the first ensure().
    const std::shared_ptr<WelcomeSetupModel> &model() const { return m_model; }
    /// The model for `rows`: the held one, taken up again, when its rows are
    /// the same; otherwise the held one is stopped and a new one is made.
    std::shared_ptr<WelcomeSetupModel> ensure(const std::vector<WelcomeSetupRow> &rows);
    /// Stops the held model, if any (the welcome left the setup and try-it pages).
    void stop();

    /// Fires when a new model is held.
    core::Signal<> modelChanged;

private:
    Make m_make;
    std::shared_ptr<WelcomeSetupModel> m_model;
};

} // namespace ferrick::welcome
