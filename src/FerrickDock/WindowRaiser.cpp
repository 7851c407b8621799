/*
 * Brings a chosen window forward by trying matches from the most exact to the loosest and reports
 * which one worked. WindowRaiser decides the order and the fallbacks, while the back end lists
 * windows and performs each raise. The X11 back end sends an activation request and then polls
 * until the window is active, so a failed attempt can cost about half a second before the next one
 * begins.
 */
#include "FerrickDock/WindowRaiser.h"

#include "Platform/RunningWindowList.h"
#include "Platform/WindowActivation.h"

#include <cmath>

namespace ferrick::dock {

QString WindowRaiser::Outcome::description() const
{
    if (!raisedBy)
        return QStringLiteral("activatedOnly");
    switch (*raisedBy) {
    case Path::Listed:
        return QStringLiteral("raised(listed)");
    case Path::RemoteToken:
        return QStringLiteral("raised(remoteToken)");
    case Path::TitleAndFrame:
        return QStringLiteral("raised(titleAndFrame)");
    case Path::TitleOnly:
        break;
    }
    return QStringLiteral("raised(titleOnly)");
}

WindowRaiser::WindowRaiser(WindowRaiseBackend &backend)
    : m_backend(backend)
{
}

WindowRaiser::Outcome WindowRaiser::raise(const SwitcherWindow &window)
{
    // Runs before any lookup, which is why an empty outcome still means that activation was
    // requested.
    m_backend.activate(window.ownerPID, window.appIsHidden);
    const std::vector<RaiseWindowRef> listed = m_backend.listedWindows(window.ownerPID);
    for (const RaiseWindowRef &ref : listed) {
        if (ref.windowID && *ref.windowID == window.windowID) {
            if (m_backend.raise(ref))
                return {Path::Listed};
            // The id matched but the raise failed, so the search of the list ends and the looser
            // ways below get their turn.
            break;
        }
    }
    if (const auto found = m_backend.findByRemoteToken(window.ownerPID, window.windowID);
        found && m_backend.raise(*found)) {
        // Unhiding was already requested by the first call, so this one passes false.
        m_backend.activate(window.ownerPID, false);
        return {Path::RemoteToken};
    }
    if (!window.title)
        return {};
    std::vector<const RaiseWindowRef *> titled;
    for (const RaiseWindowRef &ref : listed) {
        // A window with a known id was either tried above or is a different window, so only those
        // without an id may match by title. The X11 back end fills in every id, which leaves this
        // list empty there.
        if (!ref.windowID && ref.title && *ref.title == *window.title)
            titled.push_back(&ref);
    }
    if (titled.empty())
        return {};
    // Allows a difference of 2 in each value: x 100 matches 102 but not 103.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 2; };
    for (const RaiseWindowRef *ref : titled) {
        if (ref->frame && near(ref->frame->x(), window.frame.x()) && near(ref->frame->y(), window.frame.y())
            && near(ref->frame->width(), window.frame.width()) && near(ref->frame->height(), window.frame.height())) {
            if (m_backend.raise(*ref))
                return {Path::TitleAndFrame};
            // Only the first window with a near frame is tried; after a failure the title alone
            // decides.
            break;
        }
    }
    if (m_backend.raise(*titled.front()))
        return {Path::TitleOnly};
    return {};
}

EwmhWindowRaiseBackend::EwmhWindowRaiseBackend(const platform::RunningWindowList &windows,
                                               platform::WindowActivation &activation,
                                               std::function<void(double)> wait)
    : m_windows(windows)
    , m_activation(activation)
    , m_wait(std::move(wait))
{
}

std::vector<RaiseWindowRef> EwmhWindowRaiseBackend::listedWindows(std::int32_t pid)
{
    std::vector<RaiseWindowRef> result;
    for (const platform::ClientWindow &client : m_windows.clientWindows()) {
        // A window that names no process is listed under process id 0.
        if (client.pid.value_or(0) != pid || client.windowId > 0xFFFFFFFFu)
            continue;
        // The range check above makes this narrowing lossless; a larger id would otherwise be cut
        // down to some other window's id. An empty title becomes absent, so it cannot match by
        // title.
        result.push_back({client.windowId, std::uint32_t(client.windowId),
                          client.title.isEmpty() ? std::nullopt : std::optional<QString>(client.title),
                          QRectF(client.frame)});
    }
    return result;
}

bool EwmhWindowRaiseBackend::raise(const RaiseWindowRef &window)
{
    if (!m_activation.activate(window.handle))
        return false;
    // Looks before it pauses, so a window that is already active costs no wait. Steps of 0.02 s up
    // to 0.5 s give about 25 looks.
    for (double waited = 0; waited < confirmSeconds; waited += pollSeconds) {
        if (m_activation.isActive(window.handle))
            return true;
        m_wait(pollSeconds);
    }
    // The loop ends after a pause, so the state is read once more.
    return m_activation.isActive(window.handle);
}

} // namespace ferrick::dock
