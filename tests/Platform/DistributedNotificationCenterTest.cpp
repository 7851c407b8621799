/*
 * Checks that a notification posted under a name, with a map of strings, reaches the handlers
 * observing that name, on the main thread and in posting order. Typed tests put the fake and the
 * D-Bus centre through the same steps, by way of a backend struct that makes the centre and waits
 * for delivery, while a Recorder collects what the handlers were given. Further tests cover the
 * fake's queue and signals sent by other programs on a private bus, some of them malformed. Where
 * something must not arrive, a sentinel sent last shows when to look.
 */
#include "Platform/DistributedNotificationCenter.h"
#include "Platform/dbus/DBusDistributedNotificationCenter.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"

#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

using namespace ferrick::platform;
using dbustest::PrivateSessionBus;

namespace {

// One call of a handler. The map is copied, as the handler gets it by reference, and the thread is
// noted during the call because it can't be found out afterwards.
struct Received {
    NotificationUserInfo userInfo;
    bool onMainThread = false;
};

/// Records what a handler saw and on which thread.
struct Recorder {
    // Plain vectors without a lock: they are filled by handlers, which are expected on the main
    // thread, where the tests read them.
    std::vector<Received> received;
    std::vector<QString> malformed;

    // The returned handler holds `this`, so the recorder must stay where it is for as long as
    // notifications can still be delivered to it.
    DistributedNotificationCenter::Handler handler()
    {
        return [this](const NotificationUserInfo &info) {
            received.push_back({info, QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    }
    DistributedNotificationCenter::MalformedHandler malformedHandler()
    {
        return [this](const QString &reason) { malformed.push_back(reason); };
    }
};

// ---- One contract, run against the fake and the D-Bus centre alike ----------

struct FakeBackend {
    // There is nothing to start, but the contract fixture calls both hooks on whichever backend it
    // has.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    std::unique_ptr<DistributedNotificationCenter> make() { return std::make_unique<FakeDistributedNotificationCenter>(); }
    /// Immediate delivery: what was posted has arrived.
    bool waitUntil(const std::function<bool()> &condition) { return condition(); }
};

// Gives each centre a connection of its own on one bus that lasts for the suite.
struct DBusBackend {
    static inline std::unique_ptr<PrivateSessionBus> bus;
    static void SetUpTestSuite() { bus = std::make_unique<PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus.reset(); }
    std::unique_ptr<DistributedNotificationCenter> make()
    {
        auto connection = bus->connect();
        auto center = std::make_unique<DBusDistributedNotificationCenter>(connection);
        // Remembered so that waitUntil() can flush the connection of each centre made by this
        // backend.
        connections.push_back(connection);
        return center;
    }
    bool waitUntil(const std::function<bool()> &condition)
    {
        // The flush comes before the wait, so that what the centres have sent or subscribed to is
        // on its way before the condition is watched.
        for (const auto &connection : connections)
            dbustest::flush(connection);
        return dbustest::waitUntil(condition);
    }
    std::vector<QDBusConnection> connections;
};

// Forwards GoogleTest's suite hooks to the backend. The fixture is new for each test and so is
// `backend`, which drops the connections of the test before, while the D-Bus backend's bus is
// static and stays.
template<typename Backend>
class DistributedNotificationCenterContract : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Backend::SetUpTestSuite(); }
    static void TearDownTestSuite() { Backend::TearDownTestSuite(); }
    void SetUp() override
    {
        // The fake has no bus and needs none, so the check is compiled in for the D-Bus backend
        // only.
        if constexpr (std::is_same_v<Backend, DBusBackend>)
            ONDREL_REQUIRE_PRIVATE_BUS(DBusBackend::bus);
    }
    Backend backend;
};

using Backends = ::testing::Types<FakeBackend, DBusBackend>;
class BackendNames
{
public:
    template<typename T>
    static std::string GetName(int)
    {
        // Any type but the fake is called "DBus"; a third backend needs a branch of its own.
        return std::is_same_v<T, FakeBackend> ? "Fake" : "DBus";
    }
};
TYPED_TEST_SUITE(DistributedNotificationCenterContract, Backends, BackendNames);

TYPED_TEST(DistributedNotificationCenterContract, OwnPostReachesOwnObserverOnMainThreadWithExactUserInfo)
{
    auto center = this->backend.make();
    Recorder recorder;
    const auto subscription = center->observe(QStringLiteral("app.ferrick.test.demo"), recorder.handler());

    // Chosen for what could get lost on the way: a key with an empty value must not disappear, and
    // text outside ASCII must come back unchanged.
    const NotificationUserInfo info{{QStringLiteral("cmd"), QStringLiteral("paste")},
                                    {QStringLiteral("empty"), QString()},
                                    {QStringLiteral("text"), QStringLiteral("Привет “quotes” ✓")}};
    center->post(QStringLiteral("app.ferrick.test.demo"), info);
    center->post(QStringLiteral("app.ferrick.test.demo"));

    // With the fake this is true at once, with D-Bus only after the signals have come back over
    // the bus.
    ASSERT_TRUE(this->backend.waitUntil([&] { return recorder.received.size() == 2; }));
    EXPECT_EQ(recorder.received[0].userInfo, info);
    EXPECT_TRUE(recorder.received[0].onMainThread);
    // The second post gave no map; its handler is still called, with an empty one.
    EXPECT_TRUE(recorder.received[1].userInfo.isEmpty());
    EXPECT_TRUE(recorder.malformed.empty());
}

TYPED_TEST(DistributedNotificationCenterContract, DeliversOnlyTheObservedNameAndStopsWithTheSubscription)
{
    auto center = this->backend.make();
    Recorder watched;
    Recorder other;
    Recorder sentinel;
    // Not const like the other two, because it is ended halfway through the test.
    auto watchedSubscription = center->observe(QStringLiteral("watched"), watched.handler());
    const auto otherSubscription = center->observe(QStringLiteral("other"), other.handler());
    const auto sentinelSubscription = center->observe(QStringLiteral("sentinel"), sentinel.handler());

    center->post(QStringLiteral("watched"), {{QStringLiteral("n"), QStringLiteral("1")}});
    // The first notification must be in before the subscription ends; otherwise it could be
    // dropped as well and the count at the end would be 0, not 1.
    ASSERT_TRUE(this->backend.waitUntil([&] { return watched.received.size() == 1; }));
    watchedSubscription.reset();
    center->post(QStringLiteral("watched"), {{QStringLiteral("n"), QStringLiteral("2")}});
    // Delivery keeps posting order, so once the sentinel is in, the second
    // "watched" has been handled (or dropped) too.
    center->post(QStringLiteral("sentinel"));
    ASSERT_TRUE(this->backend.waitUntil([&] { return sentinel.received.size() == 1; }));

    EXPECT_EQ(watched.received.size(), 1u);
    EXPECT_TRUE(other.received.empty());
}

TYPED_TEST(DistributedNotificationCenterContract, SubscriptionOutlivingTheCentreIsHarmless)
{
    // Declared outside the block so that it outlives the centre created inside.
    ferrick::core::Subscription subscription;
    {
        auto center = this->backend.make();
        Recorder recorder;
        subscription = center->observe(QStringLiteral("x"), recorder.handler());
    }
    // Ending the subscription must not reach into the centre, which no longer exists. Getting past
    // this line is the whole test.
    subscription.reset();
    SUCCEED();
}

// ---- The fake's own behaviour ----------------------------------------------

TEST(FakeDistributedNotificationCenter, QueuedModeHoldsNotificationsUntilDeliverPending)
{
    // In this mode post() only puts the notification in a queue, which lets a test look at the
    // state between posting and delivery.
    FakeDistributedNotificationCenter center(FakeDistributedNotificationCenter::Delivery::Queued);
    Recorder recorder;
    const auto subscription = center.observe(QStringLiteral("n"), recorder.handler());
    const auto malformedSubscription = center.observeMalformed(QStringLiteral("n"), recorder.malformedHandler());

    center.post(QStringLiteral("n"), {{QStringLiteral("k"), QStringLiteral("v")}});
    center.postMalformed(QStringLiteral("n"), QStringLiteral("not a map"));
    EXPECT_TRUE(recorder.received.empty());
    EXPECT_EQ(center.pendingCount(), 2u);
    // The malformed notification counts as pending but isn't listed among the posted ones, so two
    // are pending and one is posted.
    const std::vector<FakeDistributedNotificationCenter::Posted> expectedPosted{
        {QStringLiteral("n"), {{QStringLiteral("k"), QStringLiteral("v")}}}};
    EXPECT_EQ(center.posted(), expectedPosted);

    // Returns how many were delivered, the malformed one included.
    EXPECT_EQ(center.deliverPending(), 2);
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(recorder.malformed, std::vector<QString>{QStringLiteral("not a map")});
    EXPECT_EQ(center.pendingCount(), 0u);
}

// A post made by a handler joins the end of the queue and is delivered in the same run. The queue
// holds first and second; handling first adds third, so deliverPending() returns 3. Delivery from
// inside the handler would give first, third, second instead.
TEST(FakeDistributedNotificationCenter, QueuedModeDeliversWhatHandlersPostInOrder)
{
    FakeDistributedNotificationCenter center(FakeDistributedNotificationCenter::Delivery::Queued);
    std::vector<QString> order;
    const auto first = center.observe(QStringLiteral("first"), [&](const NotificationUserInfo &) {
        order.push_back(QStringLiteral("first"));
        center.post(QStringLiteral("third"));
    });
    const auto second = center.observe(QStringLiteral("second"), [&](const NotificationUserInfo &) { order.push_back(QStringLiteral("second")); });
    const auto third = center.observe(QStringLiteral("third"), [&](const NotificationUserInfo &) { order.push_back(QStringLiteral("third")); });

    center.post(QStringLiteral("first"));
    center.post(QStringLiteral("second"));
    EXPECT_EQ(center.deliverPending(), 3);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

// ---- The D-Bus centre against signals from other programs ------------------

class DBusDistributedNotificationCenterTest : public ::testing::Test
{
protected:
    // Shared with DBusMalformedSignalTest, which derives from this fixture. GoogleTest runs the
    // hooks below once for each of the two suites, so each gets a new bus.
    static inline std::unique_ptr<PrivateSessionBus> bus;
    static void SetUpTestSuite() { bus = std::make_unique<PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus.reset(); }

    void SetUp() override
    {
        ONDREL_REQUIRE_PRIVATE_BUS(bus);
        connection = bus->connect();
        center = std::make_unique<DBusDistributedNotificationCenter>(connection);
        // A failure here keeps the test body from running, so a missing connection is reported as
        // such and not as a timeout later on.
        ASSERT_TRUE(center->isConnected());
    }

    /// Subscribes `recorder` to `name` and makes sure the bus knows before
    /// another program sends anything.
    void observe(const QString &name, Recorder &recorder)
    {
        // Both kinds of handler are registered for the name, so a test can tell a notification
        // that was reported as malformed from one that was dropped.
        subscriptions.push_back(center->observe(name, recorder.handler()));
        subscriptions.push_back(center->observeMalformed(name, recorder.malformedHandler()));
        ASSERT_TRUE(dbustest::flush(connection));
    }

    // The order of these members matters at the end of a test: they are destroyed from the bottom
    // up, the subscriptions first, then the centre, then the connection.
    QDBusConnection connection{QString()};
    std::unique_ptr<DBusDistributedNotificationCenter> center;
    std::vector<ferrick::core::Subscription> subscriptions;
};

TEST_F(DBusDistributedNotificationCenterTest, SignalFromDbusSendReachesObserverOnMainThread)
{
    Recorder recorder;
    observe(QStringLiteral("x"), recorder);

    // The arguments are in dbus-send's notation, where a dict lists keys and values in turn:
    // k,v,k2,v2 stands for k=v and k2=v2.
    ASSERT_TRUE(bus->sendNotificationSignal({QStringLiteral("string:x"), QStringLiteral("dict:string:string:k,v,k2,v2")}));

    ASSERT_TRUE(dbustest::waitUntil([&] { return !recorder.received.empty(); }));
    const NotificationUserInfo expected{{QStringLiteral("k"), QStringLiteral("v")}, {QStringLiteral("k2"), QStringLiteral("v2")}};
    EXPECT_EQ(recorder.received[0].userInfo, expected);
    EXPECT_TRUE(recorder.received[0].onMainThread);
}

TEST_F(DBusDistributedNotificationCenterTest, PostReachesEveryOtherPeerOnTheBus)
{
    auto otherConnection = bus->connect();
    DBusDistributedNotificationCenter otherPeer(otherConnection);
    Recorder recorder;
    const auto subscription = otherPeer.observe(QStringLiteral("hello"), recorder.handler());
    // The bus doesn't keep signals for later subscribers, so the other peer's subscription must
    // have reached it before the post.
    ASSERT_TRUE(dbustest::flush(otherConnection));

    center->post(QStringLiteral("hello"), {{QStringLiteral("from"), QStringLiteral("center")}});

    ASSERT_TRUE(dbustest::waitUntil([&] { return !recorder.received.empty(); }));
    EXPECT_EQ(recorder.received[0].userInfo.value(QStringLiteral("from")), QStringLiteral("center"));
}

struct MalformedSignalCase {
    const char *rowName;
    QStringList arguments;
};
// Lets GoogleTest print the row's name in its messages instead of the bytes of the struct. It is
// found by argument type, so it must stay in the same namespace as the struct.
void PrintTo(const MalformedSignalCase &row, std::ostream *out) { *out << row.rowName; }

// Adds a parameter to the D-Bus fixture, so each malformed signal gets a centre and a connection
// of its own.
class DBusMalformedSignalTest : public DBusDistributedNotificationCenterTest,
                                public ::testing::WithParamInterface<MalformedSignalCase>
{
};

TEST_P(DBusMalformedSignalTest, IsReportedAsMalformedAndNeverReachesObservers)
{
    Recorder recorder;
    Recorder sentinel;
    observe(QStringLiteral("x"), recorder);
    observe(QStringLiteral("sentinel"), sentinel);

    ASSERT_TRUE(bus->sendNotificationSignal(GetParam().arguments));
    // The bus keeps the order of the two sends; once the sentinel is in, the
    // malformed signal has been handled.
    ASSERT_TRUE(bus->sendNotificationSignal({QStringLiteral("string:sentinel"), QStringLiteral("dict:string:string:a,b")}));
    ASSERT_TRUE(dbustest::waitUntil([&] { return !sentinel.received.empty(); }));

    EXPECT_TRUE(recorder.received.empty());
    // Exactly one report is expected: the signal is neither swallowed nor reported twice.
    EXPECT_EQ(recorder.malformed.size(), 1u);
}

// Each row names "x" correctly and goes wrong after that. "ExtraArgument" even has a valid map,
// which shows that the number of arguments counts as well as their types. The last argument turns
// the row name into the test name, so the names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Signals, DBusMalformedSignalTest,
    ::testing::Values(MalformedSignalCase{"IntegerInsteadOfMap", {QStringLiteral("string:x"), QStringLiteral("int32:3")}},
                      MalformedSignalCase{"MapOfIntegers", {QStringLiteral("string:x"), QStringLiteral("dict:string:int32:k,3")}},
                      MalformedSignalCase{"StringInsteadOfMap", {QStringLiteral("string:x"), QStringLiteral("string:k")}},
                      MalformedSignalCase{"ExtraArgument",
                                          {QStringLiteral("string:x"), QStringLiteral("dict:string:string:k,v"), QStringLiteral("int32:1")}}),
    [](const auto &info) { return std::string(info.param.rowName); });

TEST_F(DBusDistributedNotificationCenterTest, SignalsWithoutANameOrWithOnlyANameAreHandledSafely)
{
    CaptureLogSink::Installed log;
    Recorder recorder;
    Recorder sentinel;
    observe(QStringLiteral("x"), recorder);
    observe(QStringLiteral("sentinel"), sentinel);

    // This signal and the next have no name to find an observer by, so the log is the only place
    // where they can show up.
    ASSERT_TRUE(bus->sendNotificationSignal({QStringLiteral("int32:3")}));
    ASSERT_TRUE(bus->sendNotificationSignal({}));
    ASSERT_TRUE(bus->sendNotificationSignal({QStringLiteral("string:x")}));
    ASSERT_TRUE(bus->sendNotificationSignal({QStringLiteral("string:sentinel")}));
    ASSERT_TRUE(dbustest::waitUntil([&] { return !sentinel.received.empty(); }));

    // A bare name is a notification without user info.
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_TRUE(recorder.received[0].userInfo.isEmpty());
    // Nothing is reported for "x": the signals without a name can't be assigned to it, and the one
    // with only a name is valid.
    EXPECT_TRUE(recorder.malformed.empty());
    EXPECT_TRUE(log->contains(LogLevel::Notice, QStringLiteral("without a name")));
}

// Needs no private bus, since the address leads nowhere. The centre must still accept observers
// and posts, and report in the log what it couldn't do.
TEST(DBusDistributedNotificationCenterUnreachable, PostIsALoggedNoOpAndObserversStayInert)
{
    CaptureLogSink::Installed log;
    // Declared outside the block because it is needed after the centre and the connection are
    // gone.
    const QString name = QStringLiteral("ondrel-test-unreachable");
    {
        const auto connection = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/ondrel-bus"), name);
        DBusDistributedNotificationCenter center(connection);
        EXPECT_FALSE(center.isConnected());
        Recorder recorder;
        const auto subscription = center.observe(QStringLiteral("x"), recorder.handler());

        center.post(QStringLiteral("x"), {{QStringLiteral("k"), QStringLiteral("v")}});

        // Gives a delivery that might be waiting in the event loop the chance to run, so that the
        // empty recorder below means something.
        QCoreApplication::processEvents();
        EXPECT_TRUE(recorder.received.empty());
        EXPECT_TRUE(log->contains(LogLevel::Error, QStringLiteral("cannot be reached")));
        EXPECT_TRUE(log->contains(LogLevel::Notice, QStringLiteral("not posted")));
    }
    // Qt keeps a connection under its name until told otherwise. This comes after the block, when
    // the connection objects in it have been destroyed.
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
