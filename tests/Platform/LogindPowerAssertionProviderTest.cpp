// The power assertions against a login manager and a session manager of our
// own on a private bus: which inhibitor flags each assertion takes from the
// session manager, and that a session manager answering late neither holds up
// the caller nor keeps an inhibitor after the assertion was released.
#include "Platform/dbus/LogindPowerAssertionProvider.h"

#include "PrivateSessionBus.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <unistd.h>

using namespace ferrick::platform;
using ferrick::platform::dbustest::PrivateSessionBus;

namespace {

/// The login manager's Inhibit: a descriptor, as the real one hands out. It
/// lives on a thread of its own, for the provider waits for its answer.
class FakeLoginManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &, const QString &, const QString &, const QString &)
    {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0)
            return {};
        QDBusUnixFileDescriptor descriptor(ends[0]);
        ::close(ends[0]);
        ::close(ends[1]);
        return descriptor;
    }
};

/// The session manager's Inhibit and Uninhibit. Answers at once, or, while
/// `holding`, keeps the calls until answerHeld().
class FakeSessionManager final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public:
    /// Inhibitors held: cookie to "reason flags".
    std::map<uint, QString> inhibitors;
    bool holding = false;
    /// The connection it serves on.
    QDBusConnection bus{QString()};

    void answerHeld()
    {
        for (const QDBusMessage &call : std::exchange(m_held, {}))
            bus.send(call.createReply(QVariant::fromValue(take(call.arguments()))));
    }
    int heldCalls() const { return int(m_held.size()); }

public Q_SLOTS:
    uint Inhibit(const QString &, uint, const QString &reason, uint flags)
    {
        if (!holding)
            return take({QString(), 0u, reason, flags});
        setDelayedReply(true);
        m_held.push_back(message());
        return 0;
    }
    void Uninhibit(uint cookie) { inhibitors.erase(cookie); }

private:
    uint take(const QVariantList &arguments)
    {
        inhibitors[m_next] = arguments.at(2).toString() + u' ' + QString::number(arguments.at(3).toUInt());
        return m_next++;
    }
    uint m_next = 1;
    std::vector<QDBusMessage> m_held;
};

class LogindPowerAssertionProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ONDREL_REQUIRE_PRIVATE_BUS(bus);
        m_loginThread.start();
        m_login.moveToThread(&m_loginThread);
        QDBusConnection login = bus->connect();
        ASSERT_TRUE(login.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_login,
                                         QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(login.registerService(QStringLiteral("org.freedesktop.login1")));
        manager.bus = bus->connect();
        ASSERT_TRUE(manager.bus.registerObject(QStringLiteral("/org/gnome/SessionManager"), &manager,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(manager.bus.registerService(QStringLiteral("org.gnome.SessionManager")));
        provider = std::make_unique<LogindPowerAssertionProvider>(bus->connect(), bus->connect());
    }
    void TearDown() override
    {
        provider.reset();
        if (!m_loginThread.isRunning())
            return;
        // Back to this thread before the thread ends, so that it ends here.
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(
            &m_login, [this, home] { m_login.moveToThread(home); }, Qt::BlockingQueuedConnection);
        m_loginThread.quit();
        m_loginThread.wait();
    }

    std::unique_ptr<PrivateSessionBus> bus = std::make_unique<PrivateSessionBus>();
    FakeSessionManager manager;
    std::unique_ptr<LogindPowerAssertionProvider> provider;

private:
    QThread m_loginThread;
    FakeLoginManager m_login;
};

TEST_F(LogindPowerAssertionProviderTest, SystemSleepTakesSuspendAloneAndTheScreenTakesIdle)
{
    const std::optional<std::uint32_t> sleep =
        provider->create(AwakeAssertionKind::PreventIdleSystemSleep, QStringLiteral("awake"));
    ASSERT_TRUE(sleep);
    ASSERT_TRUE(dbustest::waitUntil([&] { return manager.inhibitors.size() == 1; }));
    EXPECT_EQ(manager.inhibitors.begin()->second, QStringLiteral("awake 4")) << "idle stays free";

    const std::optional<std::uint32_t> screen =
        provider->create(AwakeAssertionKind::PreventIdleDisplaySleep, QStringLiteral("screen"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(dbustest::waitUntil([&] { return manager.inhibitors.size() == 2; }));
    EXPECT_EQ(manager.inhibitors.rbegin()->second, QStringLiteral("screen 8"));

    // Turning the screen switch off gives idle back and keeps suspend.
    provider->release(*screen);
    ASSERT_TRUE(dbustest::waitUntil([&] { return manager.inhibitors.size() == 1; }));
    EXPECT_EQ(manager.inhibitors.begin()->second, QStringLiteral("awake 4"));
    provider->release(*sleep);
    EXPECT_TRUE(dbustest::waitUntil([&] { return manager.inhibitors.empty(); }));
}

TEST_F(LogindPowerAssertionProviderTest, AnInhibitorThatArrivesAfterTheReleaseIsGivenBack)
{
    manager.holding = true;
    for (const AwakeAssertionKind kind : {AwakeAssertionKind::PreventIdleSystemSleep,
                                          AwakeAssertionKind::PreventIdleDisplaySleep}) {
        SCOPED_TRACE(int(kind));
        // The session manager has not answered when the assertion is made and released.
        const std::optional<std::uint32_t> id = provider->create(kind, QStringLiteral("awake"));
        ASSERT_TRUE(id);
        ASSERT_TRUE(dbustest::waitUntil([&] { return manager.heldCalls() == 1; }));
        provider->release(*id);
        manager.answerHeld();
        ASSERT_TRUE(dbustest::waitUntil([&] { return !manager.inhibitors.empty(); }));
        EXPECT_TRUE(dbustest::waitUntil([&] { return manager.inhibitors.empty(); })) << "the late inhibitor is left";
    }

}

} // namespace

#include "LogindPowerAssertionProviderTest.moc"
