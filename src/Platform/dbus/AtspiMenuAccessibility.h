#pragma once

#include "Platform/MenuAccessibility.h"

#include <QDBusConnection>

#include <atomic>
#include <functional>
#include <mutex>

namespace ferrick::platform {

/// Menu accessibility over AT-SPI: the accessibility bus whose address the
/// session bus's org.a11y.Bus gives, the registry's applications matched to
/// a process by the bus's own record of each connection's process id, and
/// their menu bars. Every call that talks to a bus blocks (bounded by
/// timeouts): only the reader's queue calls them.
class AtspiMenuAccessibility final : public MenuAccessibility
{
public:
    /// The session bus that names the accessibility bus.
    using SessionBus = std::function<QDBusConnection()>;

    /// Asks `sessionBus` (empty: the process's own session bus).
    explicit AtspiMenuAccessibility(SessionBus sessionBus = {});
    ~AtspiMenuAccessibility() override;

    /// The source refers to this object, which must outlive it.
    std::shared_ptr<MenuAXSource> source(qint64 pid, std::optional<quint64> startTime) override;
    /// Available when the session's accessibility is turned on
    /// (org.a11y.Status IsEnabled) and its bus can be reached.
    void probe() override;
    bool isAvailable() const override { return m_available.load(); }
    /// Sets org.a11y.Status IsEnabled, which the bus launcher keeps in step
    /// with the desktop's toolkit-accessibility setting (GNOME's switch).
    bool turnOnForSession() override;

    /// The accessibility bus, connected on first use; none when the session
    /// bus names none or it cannot be reached. Blocks for at most about a second.
    std::optional<QDBusConnection> connection();

private:
    bool isEnabledForSession() const;

    const SessionBus m_sessionBus;
    std::mutex m_lock;
    QString m_address;              // guarded by m_lock
    QString m_connectionName;       // guarded by m_lock
    std::atomic<bool> m_available{false};
};

} // namespace ferrick::platform
