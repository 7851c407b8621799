// The power assertions against a login manager and a session manager of our
// own on a private bus: which inhibitor flags each assertion takes from the
// session manager, and that a session manager answering late neither holds up
// the caller nor keeps an inhibitor after the assertion was released; that the
// login manager's descriptor is waited for by nobody, kept while its assertion
// is and closed when it arrives for an assertion already let go; and that its
// refusal is told afterwards.
#include "Platform/dbus/LogindPowerAssertionProvider.h"

#include "PrivateSessionBus.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace ferrick::platform;
using ferrick::platform::dbustest::PrivateSessionBus;

namespace {

/// The login manager's Inhibit: a descriptor, as the real one hands out (a
/// pipe's reading end; the fake keeps the writing end and so tells whether
/// anybody still holds it). Answers at once, or, while `holding`, keeps the
/// calls until answerHeld(); refuses while `refusing`. It lives on a thread of
/// its own.
class FakeLoginManager final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLoginManager() override
    {
        for (const int end : m_writeEnds)
            ::close(end);
    }
    std::atomic<bool> holding = false;
    std::atomic<bool> refusing = false;
    /// The connection it serves on.
    QDBusConnection bus{QString()};

    /// On its thread: answers the kept calls.
    void answerHeld()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (const QDBusMessage &call : std::exchange(m_held, {}))
                    bus.send(call.createReply(QVariant::fromValue(descriptor())));
            },
            Qt::BlockingQueuedConnection);
    }
    int heldCalls()
    {
        int count = 0;
        QMetaObject::invokeMethod(this, [this, &count] { count = int(m_held.size()); }, Qt::BlockingQueuedConnection);
        return count;
    }
    /// Descriptors handed out that somebody still holds.
    int heldDescriptors()
    {
        std::lock_guard guard(m_lock);
        int open = 0;
        for (const int end : m_writeEnds) {
            pollfd probe{end, POLLOUT, 0};
            if (::poll(&probe, 1, 0) >= 0 && !(probe.revents & POLLERR))
                ++open;
        }
        return open;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &, const QString &, const QString &, const QString &)
    {
        if (refusing) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
            return {};
        }
        if (holding) {
            setDelayedReply(true);
            m_held.push_back(message());
            return {};
        }
        return descriptor();
    }

private:
    QDBusUnixFileDescriptor descriptor()
    {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        QDBusUnixFileDescriptor made(ends[0]);
        ::close(ends[0]);
        std::lock_guard guard(m_lock);
        m_writeEnds.push_back(ends[1]);
        return made;
    }
    std::vector<QDBusMessage> m_held;
    std::mutex m_lock;
    std::vector<int> m_writeEnds;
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
        m_login.bus = bus->connect();
        ASSERT_TRUE(m_login.bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_login,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_login.bus.registerService(QStringLiteral("org.freedesktop.login1")));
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

TEST_F(LogindPowerAssertionProviderTest, TheLoginManagersDescriptorIsWaitedForByNobodyAndHeldAsLongAsItsAssertion)
{
    std::vector<std::uint32_t> refused;
    provider->onRefused = [&](std::uint32_t id) { refused.push_back(id); };
    m_login.holding = true;

    // Made while the login manager has not answered: the identifier comes at once.
    const std::optional<std::uint32_t> kept =
        provider->create(AwakeAssertionKind::PreventIdleSystemSleep, QStringLiteral("awake"));
    ASSERT_TRUE(kept);
    ASSERT_TRUE(dbustest::waitUntil([&] { return m_login.heldCalls() == 1; }));
    m_login.answerHeld();
    ASSERT_TRUE(dbustest::waitUntil([&] { return m_login.heldDescriptors() == 1; }));
    // Still held a while later, once every answer has been read.
    ASSERT_TRUE(dbustest::waitUntil([&] { return manager.inhibitors.size() == 1; }));
    EXPECT_EQ(m_login.heldDescriptors(), 1) << "the descriptor was let go with its answer";

    // Let go before its answer: the descriptor is closed as it arrives.
    const std::optional<std::uint32_t> early =
        provider->create(AwakeAssertionKind::PreventIdleSystemSleep, QStringLiteral("awake"));
    ASSERT_TRUE(early);
    ASSERT_TRUE(dbustest::waitUntil([&] { return m_login.heldCalls() == 1; }));
    provider->release(*early);
    m_login.answerHeld();
    ASSERT_TRUE(dbustest::waitUntil([&] { return manager.inhibitors.size() == 1; }));
    EXPECT_TRUE(dbustest::waitUntil([&] { return m_login.heldDescriptors() == 1; })) << "the late descriptor is held";

    provider->release(*kept);
    EXPECT_TRUE(dbustest::waitUntil([&] { return m_login.heldDescriptors() == 0; }));

    // The provider gone (a quit) before the answer: nothing stays held.
    ASSERT_TRUE(provider->create(AwakeAssertionKind::PreventIdleSystemSleep, QStringLiteral("awake")));
    ASSERT_TRUE(dbustest::waitUntil([&] { return m_login.heldCalls() == 1; }));
    provider.reset();
    m_login.answerHeld();
    EXPECT_TRUE(dbustest::waitUntil([&] { return m_login.heldDescriptors() == 0; }));
    EXPECT_TRUE(refused.empty());
}

TEST_F(LogindPowerAssertionProviderTest, ARefusalIsToldAfterTheIdentifierAndGivesTheSessionsInhibitorBack)
{
    std::vector<std::uint32_t> refused;
    provider->onRefused = [&](std::uint32_t id) { refused.push_back(id); };
    m_login.refusing = true;
    const std::optional<std::uint32_t> id =
        provider->create(AwakeAssertionKind::PreventIdleSystemSleep, QStringLiteral("awake"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(dbustest::waitUntil([&] { return !refused.empty(); }));
    EXPECT_EQ(refused, std::vector<std::uint32_t>{*id});
    EXPECT_TRUE(dbustest::waitUntil([&] { return manager.inhibitors.empty(); }))
        << "the session manager's inhibitor outlived the refusal";
    provider->release(*id);
    EXPECT_EQ(refused.size(), 1u);
}

} // namespace

#include "LogindPowerAssertionProviderTest.moc"
