#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDock/SwitcherEvent.h"
#include "FerrickDock/SwitcherReport.h"
#include "FerrickDock/SwitcherWindow.h"
#include "FerrickDock/WindowSwitcherMachine.h"
#include "Platform/MainQueue.h"
#include "Platform/SwitchKeyTap.h"

#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::dock {

class SwitcherWindowListing;
class WindowCapturing;

using SwitchTapping = platform::SwitchKeyTap;

/// Shows and hides the switcher panel. Main thread.
class SwitcherPresenting
{
public:
    virtual ~SwitcherPresenting() = default;
    /// Shows the panel over `model` (which it follows by itself from then on);
    /// `anchor`, a window frame in desktop coordinates (the root window's),
    /// names the screen.
    virtual void show(class WindowSwitcherModel &model, const std::optional<QRectF> &anchor) = 0;
    /// Hides the panel; harmless when nothing is shown.
    virtual void hide() = 0;
};

/// What the switcher panel draws. Only the controller writes it; `changed`
/// fires after each write. Main thread.
class WindowSwitcherModel final
{
public:
    std::vector<SwitcherWindow> windows;
    std::optional<int> selectedIndex;
    std::map<std::uint32_t, QImage> thumbnails;
    core::Signal<> changed;
};

/// Serialises the key machine between the tap's thread (key events) and the
/// main thread (ticker, tap removal). Effects are handed to `deliver` inside
/// the lock, in order; `deliver` must only queue them.
class SwitcherEngine final
{
public:
    using Deliver = std::function<void(const SwitcherEffect &, double time)>;
    explicit SwitcherEngine(std::function<bool()> isSuppressed);
    void setDeliver(Deliver deliver);
    /// True: swallow the event. A key-down while closed and suppressed is
    /// neither seen by the machine nor swallowed.
    bool handle(const SwitcherEvent &event, double time);
    bool isActive() const;

private:
    mutable std::recursive_mutex m_lock;
    WindowSwitcherMachine m_machine;
    std::function<bool()> m_isSuppressed;
    Deliver m_deliver;
};

/// The main-thread half of the window switcher: installs its keyboard tap
/// when wanted, carries out the key machine's effects (lists and orders the
/// windows, shows the panel after the delay, fetches thumbnails, raises the
/// committed window) and publishes a report after every change. The
/// destructor stops the tap. Main thread.
class WindowSwitcherController final
{
public:
    static inline const QString enabledKey = QStringLiteral("ferrick.switcher.enabled");
    static constexpr double tickSeconds = 0.05;
    static constexpr int liveThumbnailCount = 12;
    static constexpr int thumbnailMaxPixel = 440;

    /// Why the tap is absent although it is wanted.
    enum class TapCause { None, NotTrusted, ChordHeldElsewhere };

    struct Collaborators {
        platform::DefaultsStore &defaults;
        std::function<bool()> hasAccessibility;
        std::function<std::unique_ptr<SwitchTapping>()> makeTap;
        SwitcherWindowListing &source;
        std::function<std::vector<std::int32_t>()> activationOrder;
        std::function<void(const SwitcherWindow &)> raise;
        SwitcherPresenting *presenter = nullptr;
        WindowCapturing *capturer = nullptr;
        std::function<bool()> hasScreenRecording;
        std::function<SwitcherFlags()> currentFlags;
        /// Called on the tap's thread: must be thread-safe.
        std::function<bool()> isSuppressed;
        /// Seconds of the same clock as the tap's time stamps.
        std::function<double()> clock;
        platform::MainQueue &queue;
        bool runsTicker = true;
    };

    explicit WindowSwitcherController(Collaborators collaborators);
    ~WindowSwitcherController();
    WindowSwitcherController(const WindowSwitcherController &) = delete;
    WindowSwitcherController &operator=(const WindowSwitcherController &) = delete;

    bool isEnabled() const { return m_isEnabled; }
    bool isModuleAllowed() const { return m_isModuleAllowed; }
    bool isTapInstalled() const { return m_tap && m_tap->isRunning(); }
    TapCause tapCause() const { return m_tapCause; }
    WindowSwitcherModel &model() { return m_model; }
    const SwitcherReport &report() const { return m_report; }

    /// Stores the user's switch and reconciles.
    void setEnabled(bool on);
    /// Whether the module runtime allows the switcher (not stored); reconciles.
    void setModuleAllowed(bool allowed);
    /// Installs, keeps, replaces or removes the tap to match the conditions, then publishes.
    void reconcile();

    /// Called at the end of every publication, changed or not.
    std::function<void(const SwitcherReport &)> onReportChange;
    /// Fires when the report differs from the last one.
    core::Signal<const SwitcherReport &> reportChanged;
    /// Fires when the cause of a missing tap changes.
    core::Signal<TapCause> tapCauseChanged;

    /// Carries out one effect (as the engine's deliveries do).
    void apply(const SwitcherEffect &effect, double eventTime);

private:
    void open(int steps, double eventTime);
    void finishRibbon();
    void startThumbnails(const std::vector<SwitcherWindow> &windows);
    void keepThumbnail(std::uint64_t generation, std::uint64_t run, std::uint32_t windowID,
                       const std::optional<QImage> &image);
    void scheduleTick();
    void tick();
    void setTapCause(TapCause cause);
    void publish();

    Collaborators m_c;
    bool m_isEnabled = true;
    bool m_isModuleAllowed = true;
    WindowSwitcherModel m_model;
    SwitcherReport m_report;
    std::shared_ptr<SwitcherEngine> m_engine;
    std::unique_ptr<SwitchTapping> m_tap;
    TapCause m_tapCause = TapCause::None;
    platform::ScheduledTask m_ticker;
    bool m_ribbonShown = false;
    double m_triggerTime = 0;
    std::uint64_t m_openGeneration = 0;
    std::uint64_t m_thumbnailRun = 0;
    int m_shownCount = 0;
    std::optional<std::uint32_t> m_committedWindowID;
    std::optional<int> m_triggerToVisibleMs;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ferrick::dock
