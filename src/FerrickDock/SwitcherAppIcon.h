#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDock/SwitcherWindow.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace ferrick::dock {

/// The program icons of the switcher's cards. An icon is the window's own
/// (`_NET_WM_ICON`, read off the main thread), else the theme icon its desktop
/// entry names, else the generic application symbol. Icons are kept per
/// process, keyed by the process id and the process's start time, so a
/// process id the system hands to a new program never shows the old one's
/// icon. Main thread only.
class SwitcherAppIcon final
{
public:
    static constexpr int side = 64;

    struct Sources {
        /// The process's start time (any monotonic unit); none when it is gone.
        std::function<std::optional<qint64>(std::int32_t pid)> processStartTime;
        /// The icon value of the desktop entry `bundleID` (theme name or absolute path).
        std::function<std::optional<QString>(const QString &bundleID)> entryIcon;
        /// Reads the window's own icon, at least `side` pixels where it offers
        /// several; answers on the main thread, none when it has none.
        std::function<void(std::uint32_t windowID, int side, std::function<void(std::optional<QImage>)>)> windowIcon;
    };

    explicit SwitcherAppIcon(Sources sources);
    ~SwitcherAppIcon();
    SwitcherAppIcon(const SwitcherAppIcon &) = delete;
    SwitcherAppIcon &operator=(const SwitcherAppIcon &) = delete;

    /// The icon for `window`'s program; never null. The first call for a
    /// process asks for the window's own icon and answers with the entry's or
    /// the generic one meanwhile; `changed` fires when the window's arrives.
    QImage image(const SwitcherWindow &window);
    /// Fires when an icon that was being read arrived.
    core::Signal<> changed;

    /// The generic application symbol, `side` square.
    static QImage generic(int side);
    /// The start time of a process from /proc/<pid>/stat (clock ticks since boot).
    static std::optional<qint64> liveProcessStartTime(std::int32_t pid);
    /// A theme icon name or an absolute path drawn at `side`; null when nothing is found.
    static QImage themeIcon(const QString &nameOrPath, int side);

    std::size_t cachedCount() const { return m_cache.size(); }

private:
    struct Key {
        std::int32_t pid = 0;
        qint64 startTime = 0;
        auto operator<=>(const Key &) const = default;
    };
    QImage fallback(const SwitcherWindow &window);

    Sources m_sources;
    std::map<Key, QImage> m_cache;
    std::set<Key> m_reading;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ferrick::dock
