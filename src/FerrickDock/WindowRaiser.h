#pragma once

#include "FerrickDock/SwitcherWindow.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::platform {
class RunningWindowList;
class WindowActivation;
} // namespace ferrick::platform

namespace ferrick::dock {

/// One window of an application as the raise back end sees it.
struct RaiseWindowRef {
    /// The back end's handle of the window.
    quint64 handle = 0;
    std::optional<std::uint32_t> windowID;
    std::optional<QString> title;
    std::optional<QRectF> frame;
    bool operator==(const RaiseWindowRef &) const = default;
};

/// What raising a window needs of the desktop. Runs off the main thread.
class WindowRaiseBackend
{
public:
    virtual ~WindowRaiseBackend() = default;
    /// Brings the application forward (unhiding it first when asked); nothing
    /// where the desktop has no such step.
    virtual void activate(std::int32_t pid, bool unhide) = 0;
    /// The application's windows; empty when they cannot be read.
    virtual std::vector<RaiseWindowRef> listedWindows(std::int32_t pid) = 0;
    /// A window of the process found by id without its list; none where the desktop has no such way.
    virtual std::optional<RaiseWindowRef> findByRemoteToken(std::int32_t pid, std::uint32_t windowID) = 0;
    /// Un-minimises and raises the window; true when it worked.
    virtual bool raise(const RaiseWindowRef &window) = 0;
};

/// Brings one chosen window to the front, trying the listed window with its
/// id, a window found by id, then one with the same title and nearly the same
/// frame, then one with the same title. Blocks its caller.
class WindowRaiser
{
public:
    enum class Path { Listed, RemoteToken, TitleAndFrame, TitleOnly };
    struct Outcome {
        /// None: the application was activated but no window could be raised.
        std::optional<Path> raisedBy;
        bool operator==(const Outcome &) const = default;
        QString description() const;
    };

    explicit WindowRaiser(WindowRaiseBackend &backend);
    Outcome raise(const SwitcherWindow &window);

private:
    WindowRaiseBackend &m_backend;
};

/// The X11 back end: every listed window carries its X id, and raising is a
/// _NET_ACTIVE_WINDOW request from a pager (which de-iconifies the window and
/// switches to its desktop), true once the window is active within
/// `confirmSeconds`. There is no application-level activation and no lookup
/// without the list. `wait` pauses the calling (worker) thread.
class EwmhWindowRaiseBackend final : public WindowRaiseBackend
{
public:
    static constexpr double confirmSeconds = 0.5;
    static constexpr double pollSeconds = 0.02;

    EwmhWindowRaiseBackend(const platform::RunningWindowList &windows, platform::WindowActivation &activation,
                           std::function<void(double seconds)> wait);
    void activate(std::int32_t, bool) override {}
    std::vector<RaiseWindowRef> listedWindows(std::int32_t pid) override;
    std::optional<RaiseWindowRef> findByRemoteToken(std::int32_t, std::uint32_t) override { return std::nullopt; }
    bool raise(const RaiseWindowRef &window) override;

private:
    const platform::RunningWindowList &m_windows;
    platform::WindowActivation &m_activation;
    std::function<void(double)> m_wait;
};

} // namespace ferrick::dock
