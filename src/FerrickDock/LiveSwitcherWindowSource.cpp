/*
 * Turns a front-to-back snapshot of the window manager's clients into the switcher's list.
 * windows() gathers the live inputs (client list, current desktop, displays) and hands them to the
 * static candidates(), which reads no member and works on its arguments alone. Names come through
 * a callback that is called only for windows that passed every rule, so a rejected window costs no
 * lookup. The input order is kept throughout.
 */
#include "FerrickDock/LiveSwitcherWindowSource.h"

#include "Platform/ApplicationDirectory.h"
#include "Platform/RunningWindowList.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ferrick::dock {

LiveSwitcherWindowSource::LiveSwitcherWindowSource(const platform::RunningWindowList &windows,
                                                   platform::ApplicationDirectory *applications, qint64 ownPid,
                                                   Displays displays)
    : m_windows(windows)
    , m_applications(applications)
    , m_ownPid(ownPid)
    , m_displays(std::move(displays))
{
}

std::pair<std::optional<QString>, QString> LiveSwitcherWindowSource::identify(const platform::ClientWindow &client) const
{
    std::optional<platform::ApplicationIdentity> identity;
    if (client.pid && m_applications)
        identity = m_applications->identify(*client.pid);
    // An identity without an id is dropped whole, its name included, and the window is named from
    // WM_CLASS with no id. With an id but no name, the id doubles as the name.
    if (identity && !identity->bundleID.isEmpty())
        return {identity->bundleID, identity->name.isEmpty() ? identity->bundleID : identity->name};
    const QString name = !client.wmClass.isEmpty() ? client.wmClass : client.wmInstance;
    return {std::nullopt, name.isEmpty() ? QStringLiteral("App") : name};
}

std::vector<SwitcherWindow> LiveSwitcherWindowSource::windows()
{
    // One lookup per process: a program with many windows is named once.
    std::unordered_map<qint64, std::pair<std::optional<QString>, QString>> known;
    // Windows without a process id are looked up one by one: they may belong to different
    // programs, so they must not share an entry in the map.
    const auto identifyOnce = [&](const platform::ClientWindow &client) {
        if (!client.pid)
            return identify(client);
        const auto found = known.find(*client.pid);
        return found != known.end() ? found->second : known.emplace(*client.pid, identify(client)).first->second;
    };
    return candidates(m_windows.windowsFrontToBack(), m_windows.currentDesktop(), m_ownPid, identifyOnce,
                      m_displays ? m_displays() : std::vector<QRect>());
}

std::vector<SwitcherWindow> LiveSwitcherWindowSource::candidates(
    const std::vector<platform::ClientWindow> &frontToBack, std::optional<qint64> currentDesktop, qint64 ownPid,
    const std::function<std::pair<std::optional<QString>, QString>(const platform::ClientWindow &)> &identify,
    const std::vector<QRect> &displays)
{
    // Frames that only touch do not meet: on a display 1920 wide starting at x = 0, a window
    // starting at x = 1920 gives an empty intersection.
    const auto onSomeDisplay = [&displays](const QRect &frame) {
        return displays.empty() || std::any_of(displays.begin(), displays.end(), [&frame](const QRect &display) {
                   return !display.intersected(frame).isEmpty();
               });
    };
    std::vector<SwitcherWindow> result;
    std::unordered_set<quint64> seen;
    for (const platform::ClientWindow &client : frontToBack) {
        // The range test makes the later cast to 32 bits lossless. An id counts as seen even if
        // its window then fails a rule below, so a repeated id is judged by its first entry only.
        if (client.windowId == 0 || client.windowId > 0xFFFFFFFFu || !seen.insert(client.windowId).second)
            continue;
        if (!client.isRegular || (client.pid && *client.pid == ownPid))
            continue;
        if (client.frame.width() < minSide || client.frame.height() < minSide)
            continue;
        // Only on-screen windows face the display test; one that is iconified or on another
        // desktop stays listed wherever its frame lies.
        const bool onScreen = client.isOnScreen(currentDesktop);
        if (onScreen && !onSomeDisplay(client.frame))
            continue;
        const bool untitled = client.title.trimmed().isEmpty();
        // Sorting the sides makes the rule independent of orientation: untitled 60 × 100 and 100 ×
        // 60 both stay, while 90 × 90 fails on the longer side and 50 × 400 on the shorter.
        const int shorter = std::min(client.frame.width(), client.frame.height());
        const int longer = std::max(client.frame.width(), client.frame.height());
        if (untitled && (!onScreen || shorter < untitledMinSide || longer < untitledPanelSide))
            continue;
        SwitcherWindow window;
        window.windowID = std::uint32_t(client.windowId);
        // A process id too large for 32 bits becomes 0 (unknown) rather than a truncated number
        // that could name another process.
        window.ownerPID = client.pid && *client.pid <= 0x7FFFFFFF ? std::int32_t(*client.pid) : 0;
        const auto [bundleID, name] = identify(client);
        window.bundleID = bundleID;
        window.appName = name;
        if (!untitled)
            window.title = client.title;
        window.frame = QRectF(client.frame);
        window.isOnScreen = onScreen;
        // Set to false for every window here, so SwitcherOrder::arrange() sorts this source's
        // windows by on-screen state and never into its hidden group.
        window.appIsHidden = false;
        result.push_back(std::move(window));
    }
    return result;
}

} // namespace ferrick::dock
