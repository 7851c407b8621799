// The notification centre's rules over the in-memory server: what a post
// sends, the delivered list, replacement and removal, and which of the
// server's signals count.
#include "Platform/NotificationServerCenter.h"
#include "Platform/fake/FakeApplicationNotificationSwitch.h"
#include "Platform/fake/FakeUserNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace ferrick::platform;

namespace {

// The fake server's owner until a test calls setOwner. The expected close calls name it together
// with the notification id.
const QString owner = QStringLiteral(":1.100");
const QString phaseEnd = QStringLiteral("app.ferrick.test.phase-end");
const QString skip = QStringLiteral("app.ferrick.test.skip");

// Keeps the responses in the order they came, so that tests can check their number and order as
// well as their content.
struct RecordingDelegate final : UserNotificationCenterDelegate {
    QList<UserNotificationResponse> responses;
    void didReceive(const UserNotificationResponse &response) override { responses.append(response); }
};

// The identifier is also put into the user info. Two requests with different identifiers therefore
// differ there too, which matters where a whole request is compared.
UserNotificationRequest request(const QString &identifier, const QString &category = {},
                                const QString &title = QStringLiteral("Work is done"))
{
    UserNotificationRequest r;
    r.identifier = identifier;
    r.content.title = title;
    r.content.body = QStringLiteral("Break: 5 min");
    r.content.categoryIdentifier = category;
    r.content.userInfo = {{QStringLiteral("token"), identifier}};
    return r;
}

class UserNotificationCenterTest : public ::testing::Test
{
protected:
    // The last field of the category is false, so closing such a notification gives the delegate
    // no response. Tests that need one set categories of their own.
    UserNotificationCenterTest()
    {
        center.setDelegate(delegate);
        center.setCategories({{phaseEnd, {{skip, QStringLiteral("Skip break")}}, false}});
    }

    FakeNotificationServer &server() { return center.server(); }

    /// Posts and lets the server answer.
    void post(const UserNotificationRequest &r)
    {
        center.add(r);
        queue.runPending();
    }

    // Runs whatever is pending on the queue, not just this answer, so calling it can also move
    // earlier posts along. The optional tells a completion that never ran, which fails the test,
    // from an empty list.
    QStringList delivered()
    {
        std::optional<QList<UserNotificationRequest>> answer;
        center.deliveredNotifications([&](QList<UserNotificationRequest> list) { answer = std::move(list); });
        queue.runPending();
        EXPECT_TRUE(answer.has_value());
        QStringList identifiers;
        for (const UserNotificationRequest &r : answer.value_or(QList<UserNotificationRequest>{}))
            identifiers.append(r.identifier);
        return identifiers;
    }

    // Does not run the queue: the post must have been answered already. If nothing is shown under
    // the identifier, the test fails and gets 0 instead of dereferencing nothing.
    quint32 serverId(const QString &identifier)
    {
        const auto shown = center.serverNotification(identifier);
        EXPECT_TRUE(shown.has_value()) << identifier.toStdString();
        return shown ? shown->id : 0;
    }

    // The order of these members matters. The queue is built on the clock and the centre on the
    // queue, and they are destroyed in reverse, so neither loses what it refers to.
    ManualClock clock;
    ManualMainQueue queue{clock};
    FakeUserNotificationCenter center{queue, {QStringLiteral("Ondrel"), QStringLiteral("app.ferrick.Ondrel")}};
    // The fixture holds the delegate, since the centre does not keep it alive.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

} // namespace

TEST_F(UserNotificationCenterTest, APostReachesTheServerWithItsCategorysActionsAndHints)
{
    UserNotificationRequest r = request(QStringLiteral("phase.1"), phaseEnd);
    r.content.body = QStringLiteral("<b>Headset</b> & \"mic\"");
    post(r);

    ASSERT_EQ(server().calls().size(), 1);
    const NotificationServerRequest &call = server().calls().first().request;
    EXPECT_EQ(call.applicationName, QStringLiteral("Ondrel"));
    // Nothing is shown under this identifier yet, so there is no id to replace.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("Work is done"));
    // The body is markup to the server: a name in it stays text.
    EXPECT_EQ(call.body, QStringLiteral("&lt;b&gt;Headset&lt;/b&gt; &amp; \"mic\""));
    // The list is flat, key followed by label. The click's own pair comes first and the category's
    // actions follow.
    EXPECT_EQ(call.actions,
              QStringList({QStringLiteral("default"), QStringLiteral("Open"), skip, QStringLiteral("Skip break")}));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.ferrick.Ondrel"));
    // The request names no sound, and silence has to be asked for: a hint tells the server to
    // suppress its own.
    EXPECT_EQ(call.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_FALSE(call.hints.contains(QStringLiteral("sound-name")));
    // The user info stays in the process.
    EXPECT_EQ(call.hints.size(), 2);
    EXPECT_EQ(delivered(), QStringList{QStringLiteral("phase.1")});
}

// ---- What one request turns into (pure) ---------------------------------------

namespace {

// One row: a sound, a category and the registered categories go in, the sound hints and the action
// keys must come out.
struct ServerRequestCase {
    const char *name;
    UserNotificationSound sound;
    QString category;
    QList<UserNotificationCategory> categories;
    QVariantMap expectedSoundHints;
    // Keys only, without their labels, and with the click's key first.
    QStringList expectedActionKeys;
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure instead of the
// bytes of the struct.
void PrintTo(const ServerRequestCase &row, std::ostream *out) { *out << row.name; }

class ServerRequestTest : public ::testing::TestWithParam<ServerRequestCase>
{
};

const QString defaultKey = QStringLiteral("default");

} // namespace

TEST_P(ServerRequestTest, CarriesTheSoundAndTheOfferedActions)
{
    const ServerRequestCase &row = GetParam();
    UserNotificationRequest r = request(QStringLiteral("x"), row.category);
    r.content.sound = row.sound;
    // A static call, so no centre, queue or server takes part. The empty last argument leaves out
    // the application's names, hence no desktop entry.
    const NotificationServerRequest call = NotificationServerCenter::serverRequest(r, row.categories, {});

    // The comparison is of the whole remaining map, so an unexpected extra hint fails too. The
    // removal cannot hide a desktop entry, as the original hints are checked for one below.
    QVariantMap soundHints = call.hints;
    soundHints.remove(QStringLiteral("desktop-entry"));
    EXPECT_EQ(soundHints, row.expectedSoundHints);
    EXPECT_FALSE(call.hints.contains(QStringLiteral("desktop-entry"))); // none given
    QStringList keys;
    // Keys sit at the even positions: from default, Open, a, A, b, B the loop takes 0, 2 and 4.
    for (qsizetype i = 0; i < call.actions.size(); i += 2)
        keys.append(call.actions.at(i));
    EXPECT_EQ(keys, row.expectedActionKeys);
    // Catches a key without its label: three strings would still give two keys, but 2 * 2 is not
    // 3.
    EXPECT_EQ(call.actions.size(), 2 * keys.size());
}

// Two rows need care. In ActionsInCategoryOrder an unrelated category stands first, so taking the
// first one instead of the matching one would offer "o". In KeysThatWouldCollideAreLeftOut four
// actions shrink to one: the click's own key, the empty key and the second "a" are dropped, and
// the first "a" stays.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServerRequestTest,
    ::testing::Values(
        ServerRequestCase{"SilentByDefault", UserNotificationSound::none(), {}, {},
                          {{QStringLiteral("suppress-sound"), true}}, {defaultKey}},
        ServerRequestCase{"StandardSound", UserNotificationSound::standard(), {}, {},
                          {{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}}, {defaultKey}},
        ServerRequestCase{"NamedSound", UserNotificationSound::named(QStringLiteral("bell")), {}, {},
                          {{QStringLiteral("sound-name"), QStringLiteral("bell")}}, {defaultKey}},
        ServerRequestCase{"NamedSoundWithoutNameIsTheStandardOne", UserNotificationSound::named({}), {}, {},
                          {{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}}, {defaultKey}},
        ServerRequestCase{"UnregisteredCategoryOffersOnlyTheClick", UserNotificationSound::none(), phaseEnd, {},
                          {{QStringLiteral("suppress-sound"), true}}, {defaultKey}},
        ServerRequestCase{"ActionsInCategoryOrder", UserNotificationSound::none(), phaseEnd,
                          {{QStringLiteral("other"), {{QStringLiteral("o"), QStringLiteral("O")}}, false},
                           {phaseEnd,
                            {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}},
                            false}},
                          {{QStringLiteral("suppress-sound"), true}},
                          {defaultKey, QStringLiteral("a"), QStringLiteral("b")}},
        ServerRequestCase{"KeysThatWouldCollideAreLeftOut", UserNotificationSound::none(), phaseEnd,
                          {{phaseEnd,
                            {{defaultKey, QStringLiteral("Mine")}, {{}, QStringLiteral("Empty")},
                             {QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("a"), QStringLiteral("Again")}},
                            false}},
                          {{QStringLiteral("suppress-sound"), true}}, {defaultKey, QStringLiteral("a")}}));

// ---- The delivered list, replacement and removal --------------------------------

TEST_F(UserNotificationCenterTest, TheDeliveredListHoldsWhatTheServerShowsOldestFirst)
{
    // The server takes the requests but keeps back its answers, and with them the ids it gives.
    server().holdReplies(true);
    center.add(request(QStringLiteral("a")));
    center.add(request(QStringLiteral("b")));
    EXPECT_TRUE(delivered().isEmpty()); // not shown until the server says so
    // Releasing is followed by a run of the queue, which lets the answers through to the centre
    // before the list is read.
    server().releaseReplies();
    queue.runPending();
    EXPECT_EQ(delivered(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

    // Either reason for closing takes the notification off the list. No response follows, because
    // these requests have no category that asks for one.
    server().close(serverId(QStringLiteral("a")), NotificationServer::dismissed);
    EXPECT_EQ(delivered(), QStringList{QStringLiteral("b")});
    server().close(serverId(QStringLiteral("b")), NotificationServer::expired);
    EXPECT_TRUE(delivered().isEmpty());
    EXPECT_TRUE(delegate->responses.isEmpty());
}

// "b" is posted between the two posts of "a" so that the order of the list shows what a
// replacement does to it.
TEST_F(UserNotificationCenterTest, TheSameIdentifierReplacesTheShownNotificationInPlace)
{
    post(request(QStringLiteral("a"), {}, QStringLiteral("First")));
    post(request(QStringLiteral("b")));
    const quint32 first = serverId(QStringLiteral("a"));
    post(request(QStringLiteral("a"), {}, QStringLiteral("Second")));

    ASSERT_EQ(server().calls().size(), 3);
    // The second post of "a" carries the id of the first, and the server keeps that id. The old
    // notification is therefore not closed separately.
    EXPECT_EQ(server().calls().at(2).request.replacesId, first);
    EXPECT_EQ(serverId(QStringLiteral("a")), first);
    EXPECT_TRUE(server().closeCalls().isEmpty());
    std::optional<QList<UserNotificationRequest>> shown;
    // The full requests are read here because delivered() gives identifiers only, and the title is
    // what tells the second post from the first.
    center.deliveredNotifications([&](QList<UserNotificationRequest> list) { shown = std::move(list); });
    queue.runPending();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), 2);
    // A replacement counts as the newest: the list was a, b and is now b, a.
    EXPECT_EQ(shown->at(0).identifier, QStringLiteral("b"));
    EXPECT_EQ(shown->at(1).content.title, QStringLiteral("Second"));
}

TEST_F(UserNotificationCenterTest, RemovingClosesOnTheServerAndOnlyWhatWasNamed)
{
    post(request(QStringLiteral("a")));
    post(request(QStringLiteral("b")));
    post(request(QStringLiteral("c")));
    const quint32 a = serverId(QStringLiteral("a"));
    const quint32 c = serverId(QStringLiteral("c"));

    // The identifier that was never posted is passed over without a close call and does not keep
    // the others from being removed.
    center.removeDeliveredNotifications({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("never posted")});
    // The calls follow the order of the names given. Each goes to the owner that gave the id, as
    // an id means nothing to another server.
    EXPECT_EQ(server().closeCalls(), (QList<std::pair<QString, quint32>>{{owner, a}, {owner, c}}));
    EXPECT_EQ(delivered(), QStringList{QStringLiteral("b")});
    // The server's own NotificationClosed for them changes nothing more.
    queue.runPending();
    EXPECT_EQ(delivered(), QStringList{QStringLiteral("b")});
    // The server's own view is compared too, so an entry dropped only from the centre's list would
    // be noticed.
    EXPECT_EQ(server().shown(), QList<quint32>{serverId(QStringLiteral("b"))});
}

// A notification can be closed only by its id, which is unknown until the server answers. The
// centre has to remember what became unwanted meanwhile and close it when the id arrives.
TEST_F(UserNotificationCenterTest, APostRemovedOrReplacedBeforeTheServerAnswersIsClosedOnceItDoes)
{
    server().holdReplies(true);
    center.add(request(QStringLiteral("gone")));
    center.removeDeliveredNotifications({QStringLiteral("gone")});
    center.add(request(QStringLiteral("twice"), {}, QStringLiteral("Old")));
    // The first post has no id yet, so this one cannot name it as replaced. Both end up as
    // separate notifications on the server.
    center.add(request(QStringLiteral("twice"), {}, QStringLiteral("New")));
    server().releaseReplies();
    queue.runPending();

    ASSERT_EQ(server().calls().size(), 3);
    // Call 0 is "gone" and call 1 is "Old", and both are closed. Call 2, "New", is the one left
    // standing.
    EXPECT_EQ(server().closeCalls(),
              (QList<std::pair<QString, quint32>>{{owner, server().calls().at(0).id},
                                                  {owner, server().calls().at(1).id}}));
    std::optional<QList<UserNotificationRequest>> shown;
    center.deliveredNotifications([&](QList<UserNotificationRequest> list) { shown = std::move(list); });
    queue.runPending();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), 1);
    EXPECT_EQ(shown->first().content.title, QStringLiteral("New"));
    EXPECT_EQ(serverId(QStringLiteral("twice")), server().calls().at(2).id);
}

// The identifier is the key for replacing and removing, so a request without one is dropped before
// it reaches the server.
TEST_F(UserNotificationCenterTest, ARequestWithoutIdentifierIsNotPosted)
{
    post(request({}));
    EXPECT_TRUE(server().calls().isEmpty());
    EXPECT_TRUE(delivered().isEmpty());
}

// ---- The person's answers ----------------------------------------------------------

TEST_F(UserNotificationCenterTest, AnActionReachesTheDelegateWithOndrelsIdentifier)
{
    post(request(QStringLiteral("phase.1"), phaseEnd));
    post(request(QStringLiteral("phase.2"), phaseEnd, QStringLiteral("Break is over")));

    // Answered in the opposite order to the posts, so a match by position instead of by id would
    // give the wrong notification.
    server().invokeAction(serverId(QStringLiteral("phase.2")), skip);
    server().invokeAction(serverId(QStringLiteral("phase.1")), QStringLiteral("default"));

    ASSERT_EQ(delegate->responses.size(), 2);
    // The whole request is compared, user info included. That was not sent to the server, so it
    // must come from what the centre kept.
    EXPECT_EQ(delegate->responses.at(0).notification, request(QStringLiteral("phase.2"), phaseEnd,
                                                              QStringLiteral("Break is over")));
    EXPECT_EQ(delegate->responses.at(0).actionIdentifier, skip);
    EXPECT_EQ(delegate->responses.at(1).notification.identifier, QStringLiteral("phase.1"));
    // The server's key for a plain click reaches the delegate as the centre's own constant, not as
    // the raw string.
    EXPECT_EQ(delegate->responses.at(1).actionIdentifier, UserNotificationResponse::defaultActionIdentifier);
}

namespace {

// One row: a name for the output and a function that sends the signal to ignore.
struct IgnoredSignalCase {
    const char *name;
    /// Sends what must be ignored; `id` is the shown notification's server id.
    std::function<void(FakeNotificationServer &server, quint32 id)> send;
};

void PrintTo(const IgnoredSignalCase &row, std::ostream *out) { *out << row.name; }

// The shared fixture is already a GoogleTest test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class IgnoredSignalTest : public UserNotificationCenterTest, public ::testing::WithParamInterface<IgnoredSignalCase>
{
};

} // namespace

TEST_P(IgnoredSignalTest, ReachesNoDelegateAndLeavesTheNotificationShown)
{
    // The category now asks for dismissals. Without that, a close from a stranger would give no
    // response in any case and its row would prove nothing.
    center.setCategories({{phaseEnd, {{skip, QStringLiteral("Skip break")}}, true}});
    post(request(QStringLiteral("phase.1"), phaseEnd));
    const quint32 id = serverId(QStringLiteral("phase.1"));

    GetParam().send(server(), id);

    EXPECT_TRUE(delegate->responses.isEmpty());
    // The owner's own answer still counts afterwards (a server restart row
    // leaves nothing to answer).
    if (center.serverNotification(QStringLiteral("phase.1"))) {
        // Exactly one response shows both that the ignored signal left no trace and that the
        // notification can still be answered.
        server().invokeAction(id, skip);
        EXPECT_EQ(delegate->responses.size(), 1);
    }
}

// Each row gets one thing wrong: the sender, the id or the action key. The last row changes the
// owner first, which makes both the old sender and the old id invalid.
INSTANTIATE_TEST_SUITE_P(
    Rows, IgnoredSignalTest,
    ::testing::Values(
        IgnoredSignalCase{"ActionFromAnotherConnection",
                          [](FakeNotificationServer &s, quint32 id) { s.invokeAction(id, skip, QStringLiteral(":1.666")); }},
        IgnoredSignalCase{"CloseFromAnotherConnection",
                          [](FakeNotificationServer &s, quint32 id) {
                              // The id and the reason are right here; only the sender is not the
                              // server's owner.
                              s.close(id, NotificationServer::dismissed, QStringLiteral(":1.666"));
                          }},
        IgnoredSignalCase{"ActionForAnIdOndrelNeverPosted",
                          [](FakeNotificationServer &s, quint32 id) { s.invokeAction(id + 41, skip); }},
        IgnoredSignalCase{"ActionTheNotificationDoesNotOffer",
                          [](FakeNotificationServer &s, quint32 id) {
                              // The category offers `skip` next to the click, so this key was not
                              // among the actions sent.
                              s.invokeAction(id, QStringLiteral("app.ferrick.other.action"));
                          }},
        IgnoredSignalCase{"ActionFromTheFormerOwnerAfterARestart", [](FakeNotificationServer &s, quint32 id) {
                              // The owner's name is saved before it is replaced, because the first
                              // signal below must come from the former one.
                              const QString was = s.owner();
                              s.setOwner(QStringLiteral(":1.200"));
                              s.invokeAction(id, skip, was);
                              s.invokeAction(id, skip); // the new server never gave this id to Ondrel
                          }}));

TEST_F(UserNotificationCenterTest, ASignalAfterTheNotificationClosedIsIgnored)
{
    post(request(QStringLiteral("phase.1"), phaseEnd));
    const quint32 id = serverId(QStringLiteral("phase.1"));
    // The closing itself gives no response, as the reason is expiry and the category does not ask.
    // A response found at the end could only come from the action.
    server().close(id, NotificationServer::expired);
    server().invokeAction(id, skip);
    EXPECT_TRUE(delegate->responses.isEmpty());
}

// Two conditions must hold together, and each of the two silent cases breaks one: "expired" asks
// but was not closed by the person, "quiet" was closed by the person but does not ask.
TEST_F(UserNotificationCenterTest, ADismissalIsReportedOnlyForCategoriesThatAskAndOnlyWhenThePersonClosedIt)
{
    const QString asks = QStringLiteral("asks");
    center.setCategories({{asks, {}, true}, {phaseEnd, {}, false}});
    post(request(QStringLiteral("dismissed"), asks));
    post(request(QStringLiteral("expired"), asks));
    post(request(QStringLiteral("quiet"), phaseEnd));

    server().close(serverId(QStringLiteral("expired")), NotificationServer::expired);
    server().close(serverId(QStringLiteral("quiet")), NotificationServer::dismissed);
    // Comes last, so a response wrongly given for one of the other two would be first in the list
    // and make the count wrong.
    server().close(serverId(QStringLiteral("dismissed")), NotificationServer::dismissed);

    ASSERT_EQ(delegate->responses.size(), 1);
    EXPECT_EQ(delegate->responses.first().notification.identifier, QStringLiteral("dismissed"));
    EXPECT_EQ(delegate->responses.first().actionIdentifier, UserNotificationResponse::dismissActionIdentifier);
    // Reported or not, all three are off the list.
    EXPECT_TRUE(delivered().isEmpty());
}

TEST_F(UserNotificationCenterTest, TheDelegateIsNotOwnedAndAGoneOneMissesNothingElse)
{
    post(request(QStringLiteral("a"), phaseEnd));
    EXPECT_EQ(center.delegate(), delegate);
    // This was the last strong reference, so the centre must now see that the delegate is gone.
    delegate.reset();
    EXPECT_EQ(center.delegate(), nullptr);
    server().invokeAction(serverId(QStringLiteral("a")), skip); // must not crash
    // The action found no delegate, and the notification stays listed: an action alone does not
    // remove it, a close does.
    EXPECT_EQ(delivered(), QStringList{QStringLiteral("a")});
}

// ---- Server coming and going ---------------------------------------------------------

TEST_F(UserNotificationCenterTest, AServerThatLeftTakesItsNotificationsWithIt)
{
    post(request(QStringLiteral("a")));
    // No owner means that no server runs. The centre forgets what was shown, since the ids ended
    // with that server.
    server().setOwner({});
    EXPECT_TRUE(delivered().isEmpty());
    // A post made without a server is not saved for later: once a new server is there, only "b"
    // appears.
    post(request(QStringLiteral("lost")));
    EXPECT_TRUE(delivered().isEmpty());

    server().setOwner(QStringLiteral(":1.300"));
    post(request(QStringLiteral("b")));
    EXPECT_EQ(delivered(), QStringList{QStringLiteral("b")});
    // The new owner is recorded as the sender, which is what signals and close calls are matched
    // against from now on.
    EXPECT_EQ(center.serverNotification(QStringLiteral("b"))->sender, QStringLiteral(":1.300"));
}

TEST_F(UserNotificationCenterTest, AuthorisedWhileAServerAnswersUnavailableWhenNoneDoesAndNeverAnsweredAtOnce)
{
    std::optional<NotificationAuthorization> state;
    std::optional<bool> granted;
    // Clears both answers before asking, so an answer left from the round before cannot pass for a
    // new one.
    const auto ask = [&] {
        state.reset();
        granted.reset();
        center.authorization([&](NotificationAuthorization s) { state = s; });
        center.requestAuthorization([&](bool g) { granted = g; });
        EXPECT_FALSE(state || granted) << "a completion ran before the call returned";
        queue.runPending();
    };

    ask();
    EXPECT_EQ(state, NotificationAuthorization::authorized);
    EXPECT_EQ(granted, true);

    server().setOwner({});
    ask();
    EXPECT_EQ(state, NotificationAuthorization::unavailable);
    EXPECT_EQ(granted, false);

    server().setOwner(QStringLiteral(":1.400"));
    ask();
    EXPECT_EQ(state, NotificationAuthorization::authorized);
    // Three rounds with two questions each. The server is asked every time, even while none runs,
    // so no earlier answer is reused.
    EXPECT_EQ(server().serverInformationCalls(), 6);
}

TEST_F(UserNotificationCenterTest, TheDesktopsSwitchForOndrelDeniesWhileOffAndIsReadAfreshOnEachAsk)
{
    auto desktopSwitch = std::make_shared<FakeApplicationNotificationSwitch>(queue);
    center.setApplicationSwitch(desktopSwitch);
    struct Case {
        bool serverRuns;
        bool switchOn;
        NotificationAuthorization expected;
    };
    // The last case repeats the first after the switch was off, so an answer remembered from
    // before would show.
    const Case cases[] = {
        {true, true, NotificationAuthorization::authorized},
        {true, false, NotificationAuthorization::denied},
        // No server: nothing can show, but nobody refused.
        {false, true, NotificationAuthorization::unavailable},
        {false, false, NotificationAuthorization::unavailable},
        {true, true, NotificationAuthorization::authorized}, // switched back on
    };
    for (const Case &c : cases) {
        // Set before each case, so the switch and the server are both in their new state when the
        // two questions are asked.
        server().setOwner(c.serverRuns ? QStringLiteral(":1.400") : QString());
        desktopSwitch->setEnabled(c.switchOn);
        std::optional<NotificationAuthorization> state;
        std::optional<bool> granted;
        center.authorization([&](NotificationAuthorization s) { state = s; });
        center.requestAuthorization([&](bool g) { granted = g; });
        EXPECT_FALSE(state || granted) << "a completion ran before the call returned";
        queue.runPending();
        EXPECT_EQ(state, c.expected) << c.serverRuns << c.switchOn;
        // Permission is granted only when the state is authorized; both denied and unavailable
        // give false.
        EXPECT_EQ(granted, c.expected == NotificationAuthorization::authorized) << c.serverRuns << c.switchOn;
    }
    // Asked only while a server runs: three cases, two asks each.
    EXPECT_EQ(desktopSwitch->reads(), 6);
}

TEST_F(UserNotificationCenterTest, CategoriesAreKeptInTheProcessAndReadLater)
{
    // "b" stands before "a" on purpose: the comparison below also fails if the list comes back
    // sorted.
    const QList<UserNotificationCategory> categories{{QStringLiteral("b"), {}, true},
                                                     {QStringLiteral("a"), {{skip, QStringLiteral("Skip")}}, false}};
    center.setCategories(categories);
    std::optional<QList<UserNotificationCategory>> read;
    center.categories([&](QList<UserNotificationCategory> list) { read = std::move(list); });
    EXPECT_FALSE(read);
    queue.runPending();
    EXPECT_EQ(read, categories);
}

TEST_F(UserNotificationCenterTest, NoCompletionRunsAfterTheCentreIsGone)
{
    bool ran = false;
    {
        // The queue outlives this centre, so the work left on it still runs once the centre is
        // destroyed and must not call back into it.
        auto gone = std::make_unique<FakeUserNotificationCenter>(queue);
        gone->authorization([&](NotificationAuthorization) { ran = true; });
        gone->deliveredNotifications([&](QList<UserNotificationRequest>) { ran = true; });
        // Adds a post that is still unanswered to the two open questions, so its answer too
        // arrives after the centre is gone.
        gone->add(request(QStringLiteral("a")));
    }
    queue.runPending();
    EXPECT_FALSE(ran);
}

TEST_F(UserNotificationCenterTest, TheFakeCanStandForAnUndecidedOrRefusingDesktop)
{
    // Both answers are fixed by hand here instead of following from whether a server runs.
    center.setAuthorization(NotificationAuthorization::notDetermined);
    center.setRequestAnswer(false);
    std::optional<NotificationAuthorization> state;
    std::optional<bool> granted;
    center.authorization([&](NotificationAuthorization s) { state = s; });
    queue.runPending();
    EXPECT_EQ(state, NotificationAuthorization::notDetermined);
    center.requestAuthorization([&](bool g) { granted = g; });
    // Asked after the request on the same queue, so the answer already reflects the refusal:
    // undecided has become denied.
    center.authorization([&](NotificationAuthorization s) { state = s; });
    queue.runPending();
    EXPECT_EQ(granted, false);
    EXPECT_EQ(state, NotificationAuthorization::denied);
    // Only requestAuthorization is counted; the two plain questions about the state are not.
    EXPECT_EQ(center.authorizationRequests(), 1);

    post(request(QStringLiteral("a"), phaseEnd));
    // A press tells whether there was such a notification to press. The post got through although
    // the state is denied, so in the fake a refusal does not hold back posts.
    EXPECT_TRUE(center.press(QStringLiteral("a"), skip));
    EXPECT_FALSE(center.press(QStringLiteral("never posted"), skip));
    ASSERT_EQ(delegate->responses.size(), 1);
    EXPECT_EQ(delegate->responses.first().actionIdentifier, skip);
}
