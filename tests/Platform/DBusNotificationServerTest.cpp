// The notification centre over D-Bus, against a test notification server on a
// private bus: the calls it makes, and which signals it believes.
#include "Platform/NotificationServerCenter.h"
#include "Platform/QtMainQueue.h"
#include "Platform/dbus/DBusNotificationServer.h"

#include "PrivateSessionBus.h"
#include "TestNotificationServer.h"

#include <QDBusMessage>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace ferrick::platform;
using dbustest::PrivateSessionBus;
using ferrick::testsupport::TestNotificationServer;

namespace {

// The same identifier goes into the centre's categories in makeCenter() and into the requests from
// offer(). That match is what gives a posted request its "Switch back" button, so change it in one
// place only.
const QString category = QStringLiteral("app.ferrick.test.offer");
const QString switchBack = QStringLiteral("app.ferrick.test.switch-back");

// Keeps the responses in order of arrival. The tests wait for the first one and then check the
// count as well, so a surplus response is noticed too.
struct RecordingDelegate final : UserNotificationCenterDelegate {
    QList<UserNotificationResponse> responses;
    void didReceive(const UserNotificationResponse &response) override { responses.append(response); }
};

// One bus serves the whole suite, while connection, server and centre are new for each test. SetUp
// creates the server object without starting it, so a test can first look at a bus that has no
// notification server. `center` is null until makeCenter() runs, so the helpers that use it must
// come after that call.
class DBusNotificationServerTest : public ::testing::Test
{
protected:
    static inline std::unique_ptr<PrivateSessionBus> bus;
    static void SetUpTestSuite() { bus = std::make_unique<PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus.reset(); }

    void SetUp() override
    {
        // Has to come first, because the next line dereferences `bus`.
        ONDREL_REQUIRE_PRIVATE_BUS(bus);
        // Kept as a member of its own, so that a test can send signals as the server's connection,
        // even after the server has been stopped.
        serverConnection = bus->connect();
        server = std::make_unique<TestNotificationServer>(serverConnection);
    }

    void TearDown() override
    {
        // The centre goes first, while the server it talks to still exists.
        center.reset();
        server.reset();
    }

    /// The centre on a connection of its own, as Ondrel's.
    NotificationServerCenter &makeCenter()
    {
        center = std::make_unique<NotificationServerCenter>(std::make_unique<DBusNotificationServer>(bus->connect()),
                                                            queue,
                                                            NotificationServerCenter::Identity{
                                                                QStringLiteral("Ondrel"),
                                                                QStringLiteral("app.ferrick.Ondrel")});
        // The fixture keeps its own share of the delegate, so the responses can be read whatever
        // the centre does with its share.
        center->setDelegate(delegate);
        center->setCategories({{category, {{switchBack, QStringLiteral("Switch back")}}, false}});
        return *center;
    }

    // Requests made here differ in the identifier alone, so that is what the tests use to tell
    // them apart.
    UserNotificationRequest offer(const QString &identifier)
    {
        UserNotificationRequest r;
        r.identifier = identifier;
        r.content.title = QStringLiteral("Headset mic is now the input");
        r.content.body = QStringLiteral("Switch back to Built-in?");
        r.content.categoryIdentifier = category;
        r.content.sound = UserNotificationSound::named(QStringLiteral("bell"));
        return r;
    }

    // Turns the centre's callback into a return value. The optional is empty until the callback
    // has run, which separates "no answer yet" from the answer "nothing delivered". After a
    // timeout the test is marked as failed and the empty list returned is just a filler.
    QStringList delivered()
    {
        std::optional<QStringList> identifiers;
        center->deliveredNotifications([&](QList<UserNotificationRequest> list) {
            // Sets the optional even when the list is empty; without it an empty answer would look
            // like none and run into the timeout.
            identifiers.emplace();
            for (const UserNotificationRequest &r : list)
                identifiers->append(r.identifier);
        });
        EXPECT_TRUE(dbustest::waitUntil([&] { return identifiers.has_value(); }));
        return identifiers.value_or(QStringList{});
    }

    /// Posts and waits until the server has shown it; its server id.
    quint32 postAndWait(const UserNotificationRequest &r)
    {
        // add() hands back no id here. The centre knows it once the server has replied, so the
        // loop below asks again until serverNotification() has a value.
        center->add(r);
        std::optional<NotificationServerReply> shown;
        EXPECT_TRUE(dbustest::waitUntil([&] {
            shown = center->serverNotification(r.identifier);
            return shown.has_value();
        }));
        return shown ? shown->id : 0;
    }

    // Waits for one answer, not for a particular state. The fallback after a timeout is a state
    // that no test here expects, so it can't pass for a real answer.
    NotificationAuthorization authorization()
    {
        std::optional<NotificationAuthorization> state;
        center->authorization([&](NotificationAuthorization s) { state = s; });
        EXPECT_TRUE(dbustest::waitUntil([&] { return state.has_value(); }));
        return state.value_or(NotificationAuthorization::notDetermined);
    }

    /// Sends one of the server's signals from `connection`.
    static void sendSignal(const QDBusConnection &connection, const QString &member, const QVariantList &arguments)
    {
        // The message is built by hand so that it can leave from any connection. The bus itself
        // fills in the sender, so a forged signal and a genuine one with the same arguments differ
        // only in the connection they came from.
        QDBusMessage message = QDBusMessage::createSignal(TestNotificationServer::objectPath,
                                                          QStringLiteral("org.freedesktop.Notifications"), member);
        message.setArguments(arguments);
        // ASSERT_ macros need a function returning void, and a failure leaves this helper only;
        // the calling test carries on.
        ASSERT_TRUE(connection.send(message));
        ASSERT_TRUE(dbustest::flush(connection));
    }

    QtMainQueue queue;
    // QDBusConnection has no default constructor, so this placeholder stands here until SetUp
    // assigns the real connection.
    QDBusConnection serverConnection{QString()};
    std::unique_ptr<TestNotificationServer> server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<NotificationServerCenter> center;
};

} // namespace

TEST_F(DBusNotificationServerTest, APostReachesTheServerWithItsActionsAndTheAnswerReachesTheDelegate)
{
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    makeCenter();
    const quint32 id = postAndWait(offer(QStringLiteral("offer.1")));

    ASSERT_EQ(server->calls().size(), 1);
    const QJsonObject call = server->calls().first();
    EXPECT_EQ(call.value(QStringLiteral("appName")).toString(), QStringLiteral("Ondrel"));
    EXPECT_EQ(call.value(QStringLiteral("summary")).toString(), QStringLiteral("Headset mic is now the input"));
    EXPECT_EQ(call.value(QStringLiteral("body")).toString(), QStringLiteral("Switch back to Built-in?"));
    // Actions travel as one flat list of key and label in turn. The one action of the category
    // makes up the second pair; the centre puts the pair "default", "Open" in front of it.
    EXPECT_EQ(call.value(QStringLiteral("actions")).toArray(),
              QJsonArray({QStringLiteral("default"), QStringLiteral("Open"), switchBack, QStringLiteral("Switch back")}));
    const QJsonObject hints = call.value(QStringLiteral("hints")).toObject();
    EXPECT_EQ(hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("bell"));
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.ferrick.Ondrel"));
    EXPECT_EQ(call.value(QStringLiteral("id")).toInteger(), id);
    EXPECT_EQ(delivered(), QStringList{QStringLiteral("offer.1")});

    // The person presses the button; the server then closes the notification.
    server->invokeAction(id, switchBack);
    ASSERT_TRUE(dbustest::waitUntil([&] { return !delegate->responses.isEmpty(); }));
    EXPECT_EQ(delegate->responses.first().notification.identifier, QStringLiteral("offer.1"));
    EXPECT_EQ(delegate->responses.first().actionIdentifier, switchBack);
    // delivered() is asked again and again, because the close signal arrives separately from the
    // action.
    ASSERT_TRUE(dbustest::waitUntil([&] { return delivered().isEmpty(); }));
    // Checked after the close has been handled: closing must not add a second response to the one
    // for the button.
    EXPECT_EQ(delegate->responses.size(), 1);
}

// Covers both reasons to ignore a signal: the right id from the wrong sender, and the right sender
// with an unknown id. A genuine signal sent last shows when the others have been dealt with.
TEST_F(DBusNotificationServerTest, SignalsFromAnotherConnectionOrForIdsOndrelNeverPostedAreIgnored)
{
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    makeCenter();
    const quint32 id = postAndWait(offer(QStringLiteral("offer.1")));

    // Another program on the bus sends the server's signals for Ondrel's id.
    const QDBusConnection impostor = bus->connect();
    sendSignal(impostor, QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), switchBack});
    // Were this believed, "offer.1" would be missing from the list at the end of the test.
    sendSignal(impostor, QStringLiteral("NotificationClosed"), {QVariant::fromValue(id), QVariant::fromValue(2u)});
    // The server itself, for an id it never gave Ondrel.
    sendSignal(serverConnection, QStringLiteral("ActionInvoked"), {QVariant::fromValue(id + 40), switchBack});

    // The bus passed those on before this one: once it arrives, they were seen.
    server->invokeAction(id, QStringLiteral("default"), false);
    ASSERT_TRUE(dbustest::waitUntil([&] { return !delegate->responses.isEmpty(); }));
    // The forged signals carried `switchBack` and came first. A single response with the default
    // action therefore shows that none of them got through.
    ASSERT_EQ(delegate->responses.size(), 1);
    EXPECT_EQ(delegate->responses.first().actionIdentifier, UserNotificationResponse::defaultActionIdentifier);
    EXPECT_EQ(delivered(), QStringList{QStringLiteral("offer.1")});
}

TEST_F(DBusNotificationServerTest, RemovingANotificationClosesItOnTheServer)
{
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    makeCenter();
    const quint32 first = postAndWait(offer(QStringLiteral("offer.1")));
    postAndWait(offer(QStringLiteral("offer.2")));

    center->removeDeliveredNotifications({QStringLiteral("offer.1")});
    // Checked once, without retrying: the centre's own list must already lack the notification,
    // while the call to the server may arrive later and is waited for below.
    EXPECT_EQ(delivered(), QStringList{QStringLiteral("offer.2")});
    // Two posts and one close make three recorded calls.
    ASSERT_TRUE(dbustest::waitUntil([&] { return server->calls().size() == 3; }));
    EXPECT_EQ(server->calls().last().value(QStringLiteral("call")).toString(), QStringLiteral("CloseNotification"));
    EXPECT_EQ(server->calls().last().value(QStringLiteral("id")).toInteger(), first);
    EXPECT_EQ(server->shown().size(), 1);
}

// Follows the centre through a change of servers: none, a first one, its end, and a second one on
// another connection. The centre is made once and has to keep up by itself.
TEST_F(DBusNotificationServerTest, UnavailableWithoutAServerAuthorisedOnceOneAppearsAndItsNotificationsGoWithIt)
{
    makeCenter();
    EXPECT_EQ(authorization(), NotificationAuthorization::unavailable);
    std::optional<bool> granted;
    center->requestAuthorization([&](bool g) { granted = g; });
    ASSERT_TRUE(dbustest::waitUntil([&] { return granted.has_value(); }));
    EXPECT_FALSE(*granted);

    ASSERT_TRUE(server->start()) << server->error().toStdString();
    // authorization() takes the first answer it gets, so the centre must already count the new
    // server here.
    EXPECT_EQ(authorization(), NotificationAuthorization::authorized);
    postAndWait(offer(QStringLiteral("offer.1")));

    // The server quits; a new one on another connection takes the name.
    server->stop();
    ASSERT_TRUE(dbustest::waitUntil([&] { return delivered().isEmpty(); }));
    const QDBusConnection nextConnection = bus->connect();
    TestNotificationServer next(nextConnection);
    ASSERT_TRUE(next.start()) << next.error().toStdString();
    EXPECT_EQ(authorization(), NotificationAuthorization::authorized);
    const quint32 id = postAndWait(offer(QStringLiteral("offer.2")));
    // An id has meaning only together with the server that gave it, so the centre's record must
    // name the new connection as the sender.
    EXPECT_EQ(center->serverNotification(QStringLiteral("offer.2"))->sender, nextConnection.baseService());

    // The former server's connection is still on the bus, but no longer the server.
    sendSignal(serverConnection, QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), switchBack});
    next.invokeAction(id, switchBack, false);
    ASSERT_TRUE(dbustest::waitUntil([&] { return !delegate->responses.isEmpty(); }));
    ASSERT_EQ(delegate->responses.size(), 1);
    EXPECT_EQ(delegate->responses.first().notification.identifier, QStringLiteral("offer.2"));
}
