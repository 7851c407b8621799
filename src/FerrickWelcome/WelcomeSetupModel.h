#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"
#include "FerrickWelcome/WelcomePolling.h"
#include "FerrickWelcome/WelcomeSetupRow.h"

#include <QStringList>

#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::welcome {

/// The states of the welcome's setup rows. A press turns into a permission
/// request or the speech model's download; the grants are re-read whenever
/// the holder takes the model up, when Ondrel becomes active or the
/// permissions change (recheckIfOnScreen), and every 0.5 s while the
/// Accessibility grant is pending. Main thread only. Request completions and
/// ticks hold the model weakly and do nothing once it is gone.
///
/// A re-read is a look: the grants, whether this system has their
/// facilities and whether the speech model is installed are read where
/// `lookAside` runs them (the files and devices they read can block), and the
/// answer is applied on the main thread. One look runs at a time; a re-read
/// asked for meanwhile is one more look after it. No look starts while the
/// screen is left. A row pressed or answered after a look started keeps what
/// the press or answer gave it, and the next look reads it afresh.
class WelcomeSetupModel final : public std::enable_shared_from_this<WelcomeSetupModel>
{
public:
    using Completion = std::function<void(permissions::PermissionState)>;

    /// What the model reads and calls; every member must be set.
    struct Inputs {
        /// Reads a grant without asking (in a look).
        std::function<permissions::PermissionState(permissions::PermissionKind)> check;
        /// Whether this system has what the grant stands for (in a look); a
        /// refused grant whose facility is missing reads Unavailable. Empty:
        /// every facility is there.
        std::function<bool(permissions::PermissionKind)> isAvailable;
        /// Asks for a grant; the completion runs on the main thread, perhaps never.
        std::function<void(permissions::PermissionKind, Completion)> request;
        /// The offered speech model's files are in place (in a look).
        std::function<bool()> isModelInstalled;
        /// The dictation settings chose the offered model (main thread, no
        /// disk). Empty: chosen.
        std::function<bool()> isModelChosen;
        /// Starts the offered speech model's download.
        std::function<void()> downloadModel;
        /// Reopens Ondrel so a grant takes effect.
        std::function<void()> relaunch;
        std::shared_ptr<WelcomePolling> poller;
        /// Seconds on any steady scale.
        std::function<double()> now;
        /// Runs a look's reads off the main thread, in order. Empty: at once.
        std::function<void(std::function<void()>)> lookAside;
        /// Brings a look's answer to the main thread; needed with `lookAside`.
        platform::MainQueue *answers = nullptr;
    };

    static constexpr double pollIntervalSeconds = 0.5;
    /// How long a pending Accessibility request waits before the row is stuck.
    static constexpr double stuckAfterSeconds = 20;

    static std::shared_ptr<WelcomeSetupModel> make(std::vector<WelcomeSetupRow> rows, Inputs inputs);
    ~WelcomeSetupModel();
    WelcomeSetupModel(const WelcomeSetupModel &) = delete;
    WelcomeSetupModel &operator=(const WelcomeSetupModel &) = delete;

    const std::vector<WelcomeSetupRow> &rows() const { return m_rows; }
    /// The speech model row is On exactly while the model is installed (as
    /// the last look found) and chosen; any other row has its stored state,
    /// Idle when none is stored.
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
    /// A look is under way (its answer has not been applied).
    bool isLooking() const { return m_looking; }
    /// The offered speech model's files were in place at the last look.
    bool modelInstalled() const { return m_modelInstalled; }
    /// A look has been answered since the model was made.
    bool hasLooked() const { return m_hasLooked; }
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
    /// The speech model's readiness may have changed: tells observers and,
    /// on screen, looks again.
    void modelReadinessChanged();
    /// The holder takes the model up again: screen not left, re-read, poll.
    void takeUp();

    /// Fires after `states` or `touched` changed, and on modelReadinessChanged().
    core::Signal<> changed;

private:
    /// What one look found.
    struct Look {
        std::uint64_t startedAt = 0; ///< m_writes when the look started
        std::map<WelcomeSetupRow, permissions::PermissionState> grants;
        std::map<permissions::PermissionKind, bool> available;
        bool modelInstalled = false;
    };

    WelcomeSetupModel(std::vector<WelcomeSetupRow> rows, Inputs inputs);
    /// Starts a look, or asks for one more after the look under way.
    void refresh();
    void applyLook(const Look &look);
    void startPollingIfNeeded();
    void apply(permissions::PermissionState result, WelcomeSetupRow row);
    /// Denied, or Unavailable when the grant's facility is missing.
    SetupRowState refused(WelcomeSetupRow row) const;
    SetupRowState read(WelcomeSetupRow row, permissions::PermissionState observed) const;
    void setState(WelcomeSetupRow row, SetupRowState state);
    bool hasRow(WelcomeSetupRow row) const;
    /// A press or a request's answer wrote the row.
    void writeFromPerson(WelcomeSetupRow row, SetupRowState state);

    std::vector<WelcomeSetupRow> m_rows;
    Inputs m_inputs;
    std::map<WelcomeSetupRow, SetupRowState> m_states;
    bool m_touched = false;
    std::unique_ptr<WelcomePollHandle> m_pollHandle;
    bool m_screenLeft = false;
    std::optional<double> m_accessibilityPressedAt;
    /// Ondrel's consent dialog for Accessibility is open (its answer has not come back).
    bool m_accessibilityAsking = false;
    bool m_looking = false;
    bool m_lookAgain = false;
    bool m_modelInstalled = false;
    bool m_hasLooked = false;
    /// What the last look found of each grant's facility; a kind not looked at yet counts as there.
    std::map<permissions::PermissionKind, bool> m_available;
    /// Counts the writes of presses and answers; m_writtenAt tells each row's last.
    std::uint64_t m_writes = 0;
    std::map<WelcomeSetupRow, std::uint64_t> m_writtenAt;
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
