/*
 * Checks the path from a finished segment to a desktop notification and back: the controller
 * reports an end, the notifier posts it with the phase token inside and plays a sound, and an
 * answer carrying that token may skip the break. Answers from the notification centre come through
 * the queue, so a test has to run the queue before it looks at a result. The switch, its stored
 * value and the denied and missing-service flags are checked against several authorization
 * answers. Two tests drive a notifier directly, without the controller, to choose the ends it
 * sees.
 */
#include "FerrickCalendar/LivePomodoroPhaseNotificationCenter.h"
#include "FerrickCalendar/PomodoroController.h"
#include "FerrickCalendar/PomodoroPhaseNotifier.h"

#include "Platform/fake/FakeSoundPlayer.h"
#include "Platform/fake/FakeUserNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::calendar {
namespace {

namespace names = PomodoroPhaseNotifications;
using Segment = PomodoroState::Segment;

/// Another feature's delegate, installed before or after the timer's.
class RecordingDelegate final : public platform::UserNotificationCenterDelegate
{
public:
    void didReceive(const platform::UserNotificationResponse &response) override
    {
        received << response.notification.identifier + QLatin1Char('/') + response.actionIdentifier;
    }
    QStringList received;
};

class PomodoroPhaseNotifierTest : public ::testing::Test
{
protected:
    /// The live notifier, as the application builds it (call after arranging the centre).
    void build()
    {
        // The raw pointer is taken before the player is moved away and is not owned here: it is
        // good as long as the notifier that holds the player. A second build() replaces both.
        auto player = std::make_unique<platform::FakeSoundPlayer>();
        sounds = player.get();
        notifier = PomodoroPhaseNotificationAssembly::live(
            controller, defaults, center, nullptr,
            std::make_unique<LivePomodoroPhaseSound>(std::move(player)), {});
        // The start-up refresh gets its answer through the queue; without this run the preference
        // would still show the stored value and not the answer.
        queue.runPending();
    }
    void enable()
    {
        // The switch asks for authorization first, and the preference turns on when the answer
        // arrives. A failed ASSERT in a helper returns from the helper alone, so the calling test
        // would go on.
        notifier->setEnabled(true);
        queue.runPending();
        ASSERT_TRUE(notifier->preference().isEnabled());
    }
    /// The work ends and the short rest begins; the notifier's answers arrive.
    void endWork()
    {
        controller->start();
        queue.advance(10);
        queue.runPending();
    }
    // Needs at least one posted call, as last() on an empty list is invalid; the tests check the
    // count first.
    const platform::NotificationServerRequest &lastNotify() { return center.server().calls().last().request; }
    // Built from the controller's current token, so it matches the newest phase. A test that needs
    // an older notification must keep its identifier before the phase changes.
    QString lastIdentifier() { return names::requestIdentifierPrefix + controller->phaseToken().encoded(); }

    platform::ManualClock clock{1000};
    platform::ManualMainQueue queue{clock};
    platform::FakeUserNotificationCenter center{queue};
    platform::MemoryDefaultsStore defaults;
    std::shared_ptr<PomodoroController> controller = std::make_shared<PomodoroController>(
        10, queue, [this] { return clock.now(); }, nullptr, PomodoroState::Cycle{300, 900, 4, false});
    std::shared_ptr<PomodoroPhaseNotifier> notifier;
    platform::FakeSoundPlayer *sounds = nullptr;
};

TEST_F(PomodoroPhaseNotifierTest, AWorkEndPostsASilentNotificationWithSkipAndPlaysTheSoundOnce)
{
    build();
    enable();
    endWork();
    ASSERT_EQ(center.server().calls().size(), 1);
    const platform::NotificationServerRequest &notify = lastNotify();
    EXPECT_EQ(notify.summary, QStringLiteral("Work is done"));
    EXPECT_EQ(notify.body, QStringLiteral("Break: 5 min"));
    EXPECT_TRUE(notify.actions.contains(names::skipActionIdentifier));
    EXPECT_TRUE(notify.actions.contains(QStringLiteral("Skip break")));
    // The notifier plays the sound itself, so the server is told to stay silent; otherwise the end
    // could sound twice.
    EXPECT_EQ(notify.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_EQ(sounds->played, QStringList{LivePomodoroPhaseSound::eventId});

    QList<platform::UserNotificationRequest> delivered;
    center.deliveredNotifications([&](QList<platform::UserNotificationRequest> list) { delivered = list; });
    queue.runPending();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].identifier, lastIdentifier());
    EXPECT_EQ(delivered[0].content.categoryIdentifier, names::categoryIdentifier);
    // The token travels inside the notification and comes back with the answer, which ties a Skip
    // to the break it was posted for.
    EXPECT_EQ(delivered[0].content.userInfo.value(names::tokenKey), controller->phaseToken().encoded());
}

TEST_F(PomodoroPhaseNotifierTest, SkipEndsTheBreakOnceAndOnlyForTheNotificationsOwnBreak)
{
    build();
    enable();
    endWork();
    const QString identifier = lastIdentifier();
    const quint32 id = center.serverNotification(identifier)->id;

    // Another connection on the bus sends the same ActionInvoked: nothing.
    center.server().invokeAction(id, names::skipActionIdentifier, QStringLiteral(":1.666"));
    queue.runPending();
    EXPECT_EQ(controller->state().segment(), Segment::shortRest);
    // A click on the body: nothing.
    ASSERT_TRUE(center.press(identifier, platform::UserNotificationResponse::defaultActionIdentifier));
    queue.runPending();
    EXPECT_EQ(controller->state().segment(), Segment::shortRest);

    ASSERT_TRUE(center.press(identifier, names::skipActionIdentifier));
    queue.runPending();
    EXPECT_EQ(controller->state().segment(), Segment::work);
    EXPECT_TRUE(controller->isRunning());

    // The next break: Skip on the older notification changes nothing.
    queue.advance(10);
    queue.runPending();
    ASSERT_EQ(controller->state().segment(), Segment::shortRest);
    // The old notification carries sequence 2; after the skip (3) and the second work's end (4) it
    // no longer matches the current break.
    center.server().invokeAction(id, names::skipActionIdentifier);
    queue.runPending();
    EXPECT_EQ(controller->state().segment(), Segment::shortRest);
}

TEST_F(PomodoroPhaseNotifierTest, AServerWithoutActionButtonsGetsTheBreakWithoutSkip)
{
    center.server().capabilityList = {QStringLiteral("body")};
    build();
    enable();
    endWork();
    ASSERT_EQ(center.server().calls().size(), 1);
    EXPECT_EQ(lastNotify().body, QStringLiteral("Break: 5 min"));
    EXPECT_FALSE(lastNotify().actions.contains(names::skipActionIdentifier));
    QList<platform::UserNotificationRequest> delivered;
    center.deliveredNotifications([&](QList<platform::UserNotificationRequest> list) { delivered = list; });
    queue.runPending();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].content.categoryIdentifier, names::passiveCategoryIdentifier);
    // Calls the notifier directly with the current token, so the token cannot be the reason for
    // the refusal; the notifier has to remember what it offered.
    notifier->respond(controller->phaseToken().encoded(), names::skipActionIdentifier);
    EXPECT_EQ(controller->state().segment(), Segment::shortRest) << "no Skip was offered, so none counts";
}

TEST_F(PomodoroPhaseNotifierTest, RestEndsAndSessionEndsArePassive)
{
    const std::optional<PomodoroState::Segment> none;
    const PomodoroPhaseToken token(QUuid::createUuid(), 1);
    using C = PomodoroPhaseNotificationContent;
    // The fields are what ended, what runs now, the token and the break's minutes; the last field
    // of the content says whether Skip is offered.
    EXPECT_EQ(C::make({Segment::work, Segment::longRest, token, 15}),
              (C{QStringLiteral("Work is done"), QStringLiteral("Break: 15 min"), true}));
    // The body follows the minutes and not the segment: a rest with no minutes given reads as a
    // finished session and offers no Skip.
    EXPECT_EQ(C::make({Segment::work, Segment::shortRest, token, std::nullopt}),
              (C{QStringLiteral("Work is done"), QStringLiteral("Session finished"), false}));
    EXPECT_EQ(C::make({Segment::work, none, token, std::nullopt}),
              (C{QStringLiteral("Work is done"), QStringLiteral("Session finished"), false}));
    EXPECT_EQ(C::make({Segment::shortRest, Segment::work, token, std::nullopt}),
              (C{QStringLiteral("Break is over"), QStringLiteral("Back to work"), false}));
    EXPECT_EQ(C::make({Segment::longRest, none, token, std::nullopt}),
              (C{QStringLiteral("Break is over"), QStringLiteral("Session finished"), false}));

    build();
    enable();
    endWork();
    queue.advance(300);
    queue.runPending();
    ASSERT_EQ(center.server().calls().size(), 2);
    EXPECT_EQ(lastNotify().summary, QStringLiteral("Break is over"));
    EXPECT_FALSE(lastNotify().actions.contains(names::skipActionIdentifier));
}

TEST_F(PomodoroPhaseNotifierTest, WhileOffNothingIsPostedOrPlayedAndTheEndIsNotRecorded)
{
    build();
    auto player = std::make_unique<platform::FakeSoundPlayer>();
    platform::FakeSoundPlayer *played = player.get();
    std::vector<PomodoroPhaseToken> skipped;
    // Shares the store and the centre with the built notifier but is not connected to the
    // controller, so the ends it gets are the ones passed in here.
    PomodoroPhaseNotifier direct(
        std::make_unique<LivePomodoroPhaseNotificationCenter>(center, nullptr),
        std::make_unique<PomodoroPhaseNotificationPreference>(defaults),
        std::make_unique<LivePomodoroPhaseSound>(std::move(player)),
        [&](const PomodoroPhaseToken &token) { skipped.push_back(token); });
    const PomodoroSegmentEnd end{Segment::work, Segment::shortRest, PomodoroPhaseToken(QUuid::createUuid(), 3), 5};
    direct.handle(end);
    queue.runPending();
    EXPECT_TRUE(center.server().calls().isEmpty());
    EXPECT_TRUE(played->played.isEmpty());

    direct.setEnabled(true);
    queue.runPending();
    // The end that was dropped while off is posted now, which shows that it was not remembered as
    // handled; the repeat after it adds neither a notification nor a sound.
    direct.handle(end);
    direct.handle(end); // the same end twice posts once
    queue.runPending();
    EXPECT_EQ(center.server().calls().size(), 1);
    EXPECT_EQ(played->played.size(), 1);
}

TEST_F(PomodoroPhaseNotifierTest, TwoEndsBeforeRegistrationPostInOrderAndOnlyTheLatestOffersSkip)
{
    std::vector<PomodoroPhaseToken> skipped;
    PomodoroPhaseNotifier direct(std::make_unique<LivePomodoroPhaseNotificationCenter>(center, nullptr),
                                 std::make_unique<PomodoroPhaseNotificationPreference>(defaults),
                                 std::make_unique<LivePomodoroPhaseSound>(nullptr),
                                 [&](const PomodoroPhaseToken &token) { skipped.push_back(token); });
    // Turns the preference on without setEnabled(), so nothing has been registered yet when the
    // two ends arrive, and both must wait for it in order.
    direct.preference().setIsEnabled(true);
    const QUuid run = QUuid::createUuid();
    const PomodoroSegmentEnd first{Segment::work, Segment::shortRest, PomodoroPhaseToken(run, 2), 5};
    const PomodoroSegmentEnd second{Segment::work, Segment::longRest, PomodoroPhaseToken(run, 4), 15};
    direct.handle(first);
    direct.handle(second);
    queue.runPending();
    ASSERT_EQ(center.server().calls().size(), 2);
    EXPECT_EQ(center.server().calls()[0].request.body, QStringLiteral("Break: 5 min"));
    EXPECT_EQ(center.server().calls()[1].request.body, QStringLiteral("Break: 15 min"));

    // Refused in turn: an offer replaced by a newer end, an answer that is not Skip, and a text
    // that is no token. The valid Skip then counts once, and its repeat finds the offer used up.
    direct.respond(first.token.encoded(), names::skipActionIdentifier);
    direct.respond(second.token.encoded(), QStringLiteral("default"));
    direct.respond(QStringLiteral("garbage"), names::skipActionIdentifier);
    EXPECT_TRUE(skipped.empty());
    direct.respond(second.token.encoded(), names::skipActionIdentifier);
    direct.respond(second.token.encoded(), names::skipActionIdentifier);
    ASSERT_EQ(skipped.size(), 1U);
    EXPECT_EQ(skipped[0], second.token);
}

TEST_F(PomodoroPhaseNotifierTest, RegistrationKeepsOtherFeaturesCategoriesAndReplacesStaleOnes)
{
    const platform::UserNotificationCategory headset{QStringLiteral("app.ferrick.headset-input"), {}, false};
    // The second entry has the timer's own identifier but no actions, so it must give way to the
    // real one, while the foreign category stays.
    center.setCategories({headset, {names::categoryIdentifier, {}, false}});
    build();
    enable();
    endWork();
    QList<platform::UserNotificationCategory> registered;
    center.categories([&](QList<platform::UserNotificationCategory> list) { registered = list; });
    queue.runPending();
    QList<platform::UserNotificationCategory> expected{headset};
    expected.append(PomodoroPhaseNotifier::categories());
    EXPECT_EQ(registered, expected);
}

TEST_F(PomodoroPhaseNotifierTest, TheDelegateChainsInEitherOrder)
{
    // Installed first: the timer's delegate hands foreign answers on.
    auto earlier = std::make_shared<RecordingDelegate>();
    center.setDelegate(earlier);
    build();
    enable();
    // The cast is unchecked and relies on build() having put a live centre into the notifier.
    LivePomodoroPhaseNotificationCenter &live = static_cast<LivePomodoroPhaseNotificationCenter &>(notifier->center());
    ASSERT_TRUE(live.delegate());
    EXPECT_EQ(center.delegate(), live.delegate());
    EXPECT_EQ(live.delegate()->previous(), earlier);
    // A second installation could record the delegate as its own predecessor, and a foreign answer
    // would then go round without end.
    notifier->refresh();
    EXPECT_EQ(center.delegate(), live.delegate()); // installed once

    platform::UserNotificationResponse foreign;
    foreign.notification.identifier = QStringLiteral("headset");
    foreign.notification.content.categoryIdentifier = QStringLiteral("app.ferrick.headset-input");
    foreign.actionIdentifier = QStringLiteral("default");
    center.delegate()->didReceive(foreign);
    // A category that only looks like the timer's is foreign as well.
    foreign.notification.content.categoryIdentifier = names::categoryIdentifier.toUpper();
    // Identifiers are compared with case, so the upper-case form goes to the earlier delegate like
    // the first one, which makes two.
    center.delegate()->didReceive(foreign);
    EXPECT_EQ(earlier->received.size(), 2);

    // The timer's own answers never reach the earlier delegate.
    endWork();
    ASSERT_TRUE(center.press(lastIdentifier(), names::skipActionIdentifier));
    queue.runPending();
    EXPECT_EQ(controller->state().segment(), Segment::work);
    EXPECT_EQ(earlier->received.size(), 2);
}

// No notification service refuses nothing: switched on, the preference stays
// on (stored so) and says the service is missing; nothing is posted meanwhile.
TEST_F(PomodoroPhaseNotifierTest, SwitchingOnWithoutAServerKeepsItOnAndMarksTheMissingService)
{
    build();
    center.server().setOwner(QString());
    notifier->setEnabled(true);
    queue.runPending();
    EXPECT_TRUE(notifier->preference().isEnabled());
    EXPECT_FALSE(notifier->preference().deniedBySystem());
    EXPECT_TRUE(notifier->preference().noService());
    EXPECT_EQ(defaults.boolValue(PomodoroPhaseNotificationPreference::key), true);
    // The timer runs as before, and nothing is shown.
    endWork();
    EXPECT_EQ(controller->state().segment(), Segment::shortRest);
    EXPECT_TRUE(center.server().calls().isEmpty());
    notifier->setEnabled(false);
    EXPECT_FALSE(notifier->preference().noService());
    EXPECT_EQ(defaults.boolValue(PomodoroPhaseNotificationPreference::key), false);
}

// Stored on, what a refresh (at launch, at the Focus tab's showing) makes of
// each answer: only a refusal marks denied; a missing service keeps the
// person's choice.
TEST_F(PomodoroPhaseNotifierTest, ARefreshWhileOnTakesEachAnswer)
{
    using NA = platform::NotificationAuthorization;
    // The field on is checked against both the switch and the stored value, since an answer that
    // turns the switch off must also be saved.
    struct Case {
        const char *what;
        NA answer;
        bool on, denied, noService;
    };
    const Case cases[] = {
        {"authorised", NA::authorized, true, false, false},
        {"refused by the desktop", NA::denied, false, true, false},
        {"no service", NA::unavailable, true, false, true},
        {"undecided", NA::notDetermined, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew in each round, because the refused and undecided rounds leave false in the
        // store and a refresh while off does not ask.
        defaults.setValue(PomodoroPhaseNotificationPreference::key, true);
        center.setAuthorization(c.answer);
        build();
        EXPECT_EQ(notifier->preference().isEnabled(), c.on);
        EXPECT_EQ(notifier->preference().deniedBySystem(), c.denied);
        EXPECT_EQ(notifier->preference().noService(), c.noService);
        EXPECT_EQ(defaults.boolValue(PomodoroPhaseNotificationPreference::key), c.on);
    }
}

TEST_F(PomodoroPhaseNotifierTest, OnlyTheNewestAnswerCounts)
{
    build();
    notifier->setEnabled(true);
    // Both calls are made before the queue runs, so the answer to the first arrives when the
    // switch is already off again. It must be dropped, or it would turn the switch back on.
    notifier->setEnabled(false); // before the first answer arrives
    queue.runPending();
    EXPECT_FALSE(notifier->preference().isEnabled());
    EXPECT_FALSE(notifier->preference().deniedBySystem());
}

TEST_F(PomodoroPhaseNotifierTest, ARefreshThatFindsNoDecisionTurnsOffWithoutDenied)
{
    defaults.setValue(PomodoroPhaseNotificationPreference::key, true);
    center.setAuthorization(platform::NotificationAuthorization::notDetermined);
    build();
    // With no decision yet the switch cannot stay on, but nobody refused either, so the denied
    // mark stays clear.
    EXPECT_FALSE(notifier->preference().isEnabled());
    EXPECT_FALSE(notifier->preference().deniedBySystem());
    EXPECT_EQ(defaults.boolValue(PomodoroPhaseNotificationPreference::key), false);

    // Off: a refresh does not ask and keeps a stale denied flag.
    notifier->preference().setDeniedBySystem(true);
    notifier->refresh();
    // The centre's answer is still undecided, and a refresh that asked would get it here. That the
    // mark set by hand survives shows that no such answer was applied.
    queue.runPending();
    EXPECT_TRUE(notifier->preference().deniedBySystem());
}

} // namespace
} // namespace ferrick::calendar
