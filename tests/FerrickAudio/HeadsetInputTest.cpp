/*
 * Checks the offer to switch back when a Bluetooth headset takes over as the default input. The
 * watcher gets each change from an observer, compares it with the input before it, and passes an
 * offer to a notifier; accepting the offer goes through a switcher that writes the earlier input
 * back. The first tests use fakes for all three parts and run without a queue. The later ones test
 * the real notifier over a fake notification centre, then the real observer and switcher over a
 * fake sound server, where reads and writes wait for a worker.
 */
#include "FerrickAudio/HeadsetInput.h"

#include "Platform/fake/FakeSoundServer.h"
#include "Platform/fake/FakeUserNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include "MixerFakes.h"

#include <gtest/gtest.h>

namespace ferrick::audio {
namespace {

// The third field says whether the input is a Bluetooth one; only a change to such an input can
// lead to an offer.
const DefaultInputDevice builtIn{QStringLiteral("builtin-mic"), QStringLiteral("Built-in Microphone"), false};
const DefaultInputDevice usb{QStringLiteral("usb-mic"), QStringLiteral("USB Microphone"), false};
const DefaultInputDevice headset{QStringLiteral("bt-headset"), QStringLiteral("Headset"), true};
const DefaultInputDevice otherHeadset{QStringLiteral("bt-other"), QStringLiteral("Other Headset"), true};

// Plays the system's side of the default input. Stopping only counts and keeps the handler, so a
// test can still deliver a notice that arrives after the stop.
struct FakeObserver final : SystemDefaultInputObserving {
    std::optional<DefaultInputDevice> current;
    std::function<void(std::optional<DefaultInputDevice>)> onChange;
    int starts = 0;
    int stops = 0;
    void startObserving(std::function<void(std::optional<DefaultInputDevice>)> f) override
    {
        ++starts;
        onChange = std::move(f);
    }
    void stopObserving() override { ++stops; }
    void readDefaultInput(std::function<void(DefaultInputReading)> answer) override
    {
        // Answers within the call, so the watcher knows the starting input as soon as its start
        // returns.
        answer(DefaultInputReading::of(current));
    }
    /// The default changes to `device` and the notice arrives.
    void change(const std::optional<DefaultInputDevice> &device, std::function<void(std::optional<DefaultInputDevice>)> via = {})
    {
        // The value is set before the handler runs, so a read made inside the handler sees the new
        // default. With via, the notice goes to a handler saved earlier instead of the latest one.
        current = device;
        (via ? via : onChange)(device);
    }
};

// Stands in for the writing side. A successful write also changes the observer's default, as a
// real switch would cause a notice.
struct FakeSwitcher final : DefaultInputSwitching {
    // The inputs present now. Removing an entry acts as unplugging it, without changing the
    // observer's current default.
    QList<DefaultInputDevice> devices{builtIn, usb, headset, otherHeadset};
    QStringList writes;
    bool fails = false;
    // Not owned; the fixture sets it before the watcher starts, and a successful write needs it.
    FakeObserver *observer = nullptr;
    std::optional<DefaultInputDevice> device(const QString &uid) const
    {
        for (const auto &d : devices)
            if (d.uid == uid)
                return d;
        return std::nullopt;
    }
    void findDevice(const QString &uid, std::function<void(std::optional<DefaultInputDevice>)> answer) override
    {
        answer(device(uid));
    }
    void setDefaultInput(const QString &uid, std::function<void(bool)> done) override
    {
        // Recorded before the failure check, so writes also counts attempts that fail.
        writes << uid;
        if (fails) {
            done(false);
            return;
        }
        // The notice reaches the watcher before done does, so the watcher has to cope with the
        // change it caused while its own switch is still open.
        observer->change(device(uid));
        done(true);
    }
};

// Keeps what a notifier was given, so a test can accept an offer late, or more than once.
struct Offer {
    QString message;
    QString title;
    std::function<void()> switchBack;
};

struct RecordingNotifier final : HeadsetInputNotifying {
    QList<Offer> offers;
    void notify(const QString &message, const QString &title, std::function<void()> switchBack) override
    {
        offers.append({message, title, std::move(switchBack)});
    }
};

// Builds a watcher over the three fakes and starts it with the built-in microphone as the default.
class HeadsetInputWatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        auto observer = std::make_unique<FakeObserver>();
        auto switcher = std::make_unique<FakeSwitcher>();
        auto notifier = std::make_unique<RecordingNotifier>();
        // The watcher takes ownership below, so the plain pointers are taken first; they are valid
        // only as long as m_watcher lives.
        m_observer = observer.get();
        m_switcher = switcher.get();
        m_notifier = notifier.get();
        m_switcher->observer = m_observer;
        // Must be set before the start, which reads the default as the input that the first change
        // is compared with.
        m_observer->current = builtIn;
        // Dictation is asked about through a function, so a test can change m_dictating after the
        // watcher was built.
        m_watcher = std::make_unique<HeadsetInputWatcher>(std::move(observer), std::move(switcher),
                                                          std::move(notifier), [this] { return m_dictating; });
        m_watcher->start();
    }

    FakeObserver *m_observer = nullptr;
    FakeSwitcher *m_switcher = nullptr;
    RecordingNotifier *m_notifier = nullptr;
    bool m_dictating = false;
    std::unique_ptr<HeadsetInputWatcher> m_watcher;
};

TEST_F(HeadsetInputWatcherTest, AHeadsetTakingOverIsOfferedOnceNamingTheInputJustBefore)
{
    // Moves away from the starting input first, so the offer must name the USB microphone and not
    // the one found at the start.
    m_observer->change(usb);
    EXPECT_TRUE(m_notifier->offers.isEmpty());
    m_observer->change(headset);
    ASSERT_EQ(m_notifier->offers.size(), 1);
    EXPECT_EQ(m_notifier->offers[0].message,
              QStringLiteral("Headset mic is now the input for all apps. Switch back to USB Microphone?"));
    EXPECT_EQ(m_notifier->offers[0].title, QStringLiteral("Switch back"));
    m_observer->change(headset);
    EXPECT_EQ(m_notifier->offers.size(), 1) << "a notice repeating the same input is no change";
}

TEST_F(HeadsetInputWatcherTest, SwitchingBackMakesTheEarlierInputTheDefaultOnceAndItsNoticeMakesNoOffer)
{
    m_observer->change(headset);
    ASSERT_EQ(m_notifier->offers.size(), 1);
    m_notifier->offers[0].switchBack();
    EXPECT_EQ(m_switcher->writes, QStringList{builtIn.uid});
    // The watcher followed the notice caused by its own write, so the built-in microphone is again
    // the input that the next change is compared with.
    EXPECT_EQ(m_watcher->previousInput(), builtIn);
    m_notifier->offers[0].switchBack();
    EXPECT_EQ(m_switcher->writes.size(), 1) << "a second acceptance does nothing";
    EXPECT_EQ(m_notifier->offers.size(), 1);
}

TEST_F(HeadsetInputWatcherTest, AFailedSwitchLeavesTheOfferUsable)
{
    m_observer->change(headset);
    // The fake now answers false without changing the default, so the headset stays current and
    // the offer must not be used up.
    m_switcher->fails = true;
    m_notifier->offers[0].switchBack();
    EXPECT_EQ(m_watcher->previousInput(), headset);
    EXPECT_EQ(m_observer->current, headset);
    m_switcher->fails = false;
    m_notifier->offers[0].switchBack();
    // One entry for the failed attempt and one for the attempt that worked.
    EXPECT_EQ(m_switcher->writes, (QStringList{builtIn.uid, builtIn.uid}));
    EXPECT_EQ(m_observer->current, builtIn);
}

TEST_F(HeadsetInputWatcherTest, AnOfferAcceptedAfterTheInputWasChangedByHandDoesNothing)
{
    m_observer->change(headset);
    // The headset is no longer the default, so accepting the old offer would override a choice
    // made since.
    m_observer->change(usb);
    m_notifier->offers[0].switchBack();
    EXPECT_TRUE(m_switcher->writes.isEmpty());
}

TEST_F(HeadsetInputWatcherTest, AfterAStopAndStartEarlierNoticesAndOffersAreInert)
{
    m_observer->change(headset);
    // Copied because the second start replaces onChange; this is the handler of the first run.
    const auto oldNotice = m_observer->onChange;
    m_watcher->stop();
    EXPECT_EQ(m_observer->stops, 1);
    // Changed without a notice while the watcher is stopped, so only a new read at the start can
    // find it.
    m_observer->current = builtIn;
    m_watcher->start();
    EXPECT_EQ(m_watcher->previousInput(), builtIn) << "the default is read afresh";
    m_notifier->offers[0].switchBack();
    // Sent through the handler of the first run, which must neither make an offer nor move the
    // earlier input.
    m_observer->change(otherHeadset, oldNotice);
    EXPECT_TRUE(m_switcher->writes.isEmpty());
    EXPECT_EQ(m_notifier->offers.size(), 1);
    // The stale notice was ignored, so for the watcher this is a change from the built-in
    // microphone to a headset, and it makes the second offer.
    m_observer->change(headset);
    EXPECT_EQ(m_notifier->offers.size(), 2) << "notices after the start count";
}

TEST_F(HeadsetInputWatcherTest, AStoppedWatcherOffersNothing)
{
    const auto notice = m_observer->onChange;
    m_watcher->stop();
    m_observer->change(headset, notice);
    EXPECT_TRUE(m_notifier->offers.isEmpty());
}

// Changes that make no offer; the earlier input still follows each notice.
struct NoOfferCase {
    const char *name;
    std::optional<DefaultInputDevice> from;
    std::optional<DefaultInputDevice> to;
    // Removes the from input between the two changes, so there is nothing left to switch back to.
    bool earlierRemoved = false;
    bool dictating = false;
};
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// NoOfferCase; failures then show the case's name instead of its bytes.
void PrintTo(const NoOfferCase &c, std::ostream *os) { *os << c.name; }

// The base already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HeadsetInputNoOffer : public HeadsetInputWatcherTest, public testing::WithParamInterface<NoOfferCase>
{
};

TEST_P(HeadsetInputNoOffer, MakesNoOfferAndFollowsTheInput)
{
    const NoOfferCase &c = GetParam();
    // Sets the earlier input. Where from is the built-in microphone this repeats the starting
    // input and changes nothing; in FromNoInput it clears the default.
    m_observer->change(c.from);
    if (c.earlierRemoved && c.from)
        m_switcher->devices.removeIf([&](const DefaultInputDevice &d) { return d.uid == c.from->uid; });
    // Set only after the first change, so dictation covers just the change under test.
    m_dictating = c.dictating;
    m_observer->change(c.to);
    EXPECT_TRUE(m_notifier->offers.isEmpty());
    // The earlier input moves on even when no offer is made; otherwise a later offer would name an
    // outdated input.
    EXPECT_EQ(m_watcher->previousInput(), c.to);
    // An offer held back during dictation is dropped, not postponed: the same notice after
    // dictation is a repeat and makes none.
    m_dictating = false;
    m_observer->change(c.to);
    EXPECT_TRUE(m_notifier->offers.isEmpty()) << "none later for that change";
}

INSTANTIATE_TEST_SUITE_P(Changes, HeadsetInputNoOffer,
                         testing::Values(NoOfferCase{"ToAWiredDevice", builtIn, usb},
                                         NoOfferCase{"FromNoInput", std::nullopt, headset},
                                         NoOfferCase{"ToNoInput", builtIn, std::nullopt},
                                         NoOfferCase{"EarlierInputUnplugged", builtIn, headset, true},
                                         NoOfferCase{"WhileDictating", builtIn, headset, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The notifier over the process's notification centre.
class HeadsetInputNotifierTest : public testing::Test
{
protected:
    // Another user of the same notification centre. It records each answer as identifier, space,
    // action, so a test can see exactly what was passed on.
    struct OtherFeature final : platform::UserNotificationCenterDelegate {
        QStringList answers;
        void didReceive(const platform::UserNotificationResponse &r) override
        {
            answers << r.notification.identifier + QStringLiteral(" ") + r.actionIdentifier;
        }
    };

    void SetUp() override
    {
        m_router = std::make_shared<HeadsetInputNotificationRouter>();
        // The last argument is the fallback, a short text with an action, used when no
        // notification can carry the offer.
        m_notifier = std::make_unique<CenterHeadsetInputNotifier>(
            m_center, m_router, [this](const QString &text, std::function<void()> action) {
                m_glances << text;
                m_glanceActions.append(std::move(action));
            });
        // Numbered identifiers let the tests press a given notification by name: the first is
        // offer-1, the next offer-2.
        m_notifier->makeIdentifier = [this] { return QStringLiteral("offer-%1").arg(++m_made); };
    }

    void offer()
    {
        m_notifier->notify(HeadsetInputMessage::text(QStringLiteral("Built-in Microphone")),
                           HeadsetInputMessage::switchBackTitle(), [this] { ++m_switchedBack; });
        // The notification centre answers through the main queue, so the offer is not out until
        // the queue has run.
        m_queue.runPending();
    }

    // The queue uses the clock and the centre uses the queue, so they are declared in this order.
    // The notifier comes later and is therefore destroyed while the centre still exists.
    platform::ManualClock m_clock;
    platform::ManualMainQueue m_queue{m_clock};
    platform::FakeUserNotificationCenter m_center{m_queue};
    std::shared_ptr<HeadsetInputNotificationRouter> m_router;
    std::unique_ptr<CenterHeadsetInputNotifier> m_notifier;
    QStringList m_glances;
    QList<std::function<void()>> m_glanceActions;
    int m_made = 0;
    int m_switchedBack = 0;
};

TEST_F(HeadsetInputNotifierTest, AnAuthorisedOfferIsANotificationWithSwitchBackAndAClickOnTheBody)
{
    offer();
    ASSERT_EQ(m_center.server().calls().size(), 1);
    const platform::NotificationServerRequest &sent = m_center.server().calls()[0].request;
    EXPECT_EQ(sent.summary, QStringLiteral("Headset mic is now the input for all apps. Switch back to Built-in Microphone?"));
    // The actions are a flat list of key and label in turn, so these four strings are two actions:
    // the click on the body and the button.
    EXPECT_EQ(sent.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("app.ferrick.headset-input.switch-back"),
                                         QStringLiteral("Switch back")}));
    EXPECT_TRUE(m_glances.isEmpty());

    // A press only queues the answer; the count changes when the queue runs.
    ASSERT_TRUE(m_center.press(QStringLiteral("offer-1"), HeadsetInputNotificationRouter::switchBackActionIdentifier));
    m_queue.runPending();
    EXPECT_EQ(m_switchedBack, 1);

    // The first offer was used up by the button, so the click on the body needs a new one.
    offer();
    ASSERT_TRUE(m_center.press(QStringLiteral("offer-2"), platform::UserNotificationResponse::defaultActionIdentifier));
    m_queue.runPending();
    EXPECT_EQ(m_switchedBack, 2) << "a click on the body switches back too";
}

TEST_F(HeadsetInputNotifierTest, OnlyTheNewestOfferAnswersAndADismissalDoesNothing)
{
    offer();
    offer();
    // The second offer took the place of the first, so offer-1 no longer matches what the router
    // is waiting for.
    m_center.press(QStringLiteral("offer-1"), HeadsetInputNotificationRouter::switchBackActionIdentifier);
    m_queue.runPending();
    EXPECT_EQ(m_switchedBack, 0) << "an older notification's action does nothing";
    m_center.dismiss(QStringLiteral("offer-2"));
    m_queue.runPending();
    EXPECT_EQ(m_switchedBack, 0);
    // A dismissal neither runs the action nor clears the pending offer.
    EXPECT_TRUE(m_router->hasPending());
    // An unknown action is refused and leaves the offer pending, which is why the next call still
    // succeeds. That call uses the offer up, so the same answer given again is refused.
    EXPECT_FALSE(m_router->respond(QStringLiteral("offer-2"), QStringLiteral("something-else")));
    EXPECT_TRUE(m_router->respond(QStringLiteral("offer-2"), HeadsetInputNotificationRouter::switchBackActionIdentifier));
    EXPECT_FALSE(m_router->respond(QStringLiteral("offer-2"), HeadsetInputNotificationRouter::switchBackActionIdentifier));
    EXPECT_EQ(m_switchedBack, 1);
}

TEST_F(HeadsetInputNotifierTest, WithoutANotificationServerTheOfferIsTheGlance)
{
    m_center.setAuthorization(platform::NotificationAuthorization::denied);
    offer();
    EXPECT_TRUE(m_center.server().calls().isEmpty());
    // The glance has its own shorter text, not the message passed to notify, but its action is the
    // same one.
    ASSERT_EQ(m_glances, QStringList{QStringLiteral("Headset mic is now the input. Tap to switch back")});
    m_glanceActions[0]();
    EXPECT_EQ(m_switchedBack, 1);
}

TEST_F(HeadsetInputNotifierTest, AServerThatShowsNoButtonsGetsNoNotificationTheGlanceCarriesTheOffer)
{
    // The list lacks the capability for actions, so a notification could be shown but not
    // answered; authorisation alone is not enough to send one.
    m_center.server().capabilityList = {QStringLiteral("body")};
    offer();
    EXPECT_TRUE(m_center.server().calls().isEmpty());
    ASSERT_EQ(m_glances.size(), 1);
    m_glanceActions[0]();
    EXPECT_EQ(m_switchedBack, 1);
}

TEST_F(HeadsetInputNotifierTest, TheCategoryIsAddedOnceBesideTheOtherFeaturesOnes)
{
    const platform::UserNotificationCategory focus{QStringLiteral("app.ferrick.focus"), {}, false};
    // Registered before the first offer, so an offer that replaced the set instead of adding to it
    // would lose this category.
    m_center.setCategories({focus});
    offer();
    offer();
    QList<platform::UserNotificationCategory> categories;
    // The centre hands the list over through the queue, so categories is filled only after the run
    // below. Two entries after two offers show that the second offer added no duplicate.
    m_center.categories([&](QList<platform::UserNotificationCategory> c) { categories = c; });
    m_queue.runPending();
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0], focus);
    EXPECT_EQ(categories[1].identifier, HeadsetInputNotificationRouter::categoryIdentifier);
    EXPECT_EQ(categories[1].actions.size(), 1);
}

TEST_F(HeadsetInputNotifierTest, AnotherFeaturesAnswersStillReachItsDelegate)
{
    auto other = std::make_shared<OtherFeature>();
    // Set after the notifier was built, so the router has to take over the delegate when an offer
    // is made and keep this one to pass answers on to.
    m_center.setDelegate(other);
    platform::UserNotificationRequest focus;
    focus.identifier = QStringLiteral("focus-1");
    focus.content.title = QStringLiteral("Focus");
    focus.content.categoryIdentifier = QStringLiteral("app.ferrick.focus");
    m_center.add(focus);
    offer();
    m_queue.runPending();
    m_center.press(QStringLiteral("focus-1"), platform::UserNotificationResponse::defaultActionIdentifier);
    m_center.press(QStringLiteral("offer-1"), HeadsetInputNotificationRouter::switchBackActionIdentifier);
    m_queue.runPending();
    // Only the answer for focus-1 was passed on; the one for offer-1 stayed with the router.
    EXPECT_EQ(other->answers, QStringList{QStringLiteral("focus-1 ") + platform::UserNotificationResponse::defaultActionIdentifier});
    EXPECT_EQ(m_switchedBack, 1);
    // Destroying the notifier must undo the takeover, or the other feature would lose its answers
    // from then on.
    m_notifier.reset();
    EXPECT_EQ(m_center.delegate(), other) << "the delegate found is put back";
}

TEST_F(HeadsetInputNotifierTest, PermissionIsAskedOnceAndOffersMeanwhileUseTheGlance)
{
    m_center.setAuthorization(platform::NotificationAuthorization::notDetermined);
    // The permission request will be answered with a refusal.
    m_center.setRequestAnswer(false);
    // This first offer causes the request; its action is empty because only the asking and the
    // glance matter here.
    m_notifier->notify(QStringLiteral("first"), HeadsetInputMessage::switchBackTitle(), [] {});
    m_queue.runPending();
    EXPECT_EQ(m_center.authorizationRequests(), 1);
    offer();
    offer();
    EXPECT_EQ(m_center.authorizationRequests(), 1);
    // One glance for the first offer and one for each of the two after it, so no offer is lost for
    // lack of permission.
    EXPECT_EQ(m_glances.size(), 3);
    EXPECT_TRUE(m_center.server().calls().isEmpty());
}

// The default input on the simulated sound server, read on a worker.
class SoundServerDefaultInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::AudioSourceInfo mic;
        mic.name = QStringLiteral("builtin-mic");
        mic.description = QStringLiteral("Built-in Microphone");
        mic.channels = 1;
        // A copy of the microphone, so the channel count carries over; the bus is what makes it
        // count as a headset.
        platform::AudioSourceInfo headsetSource = mic;
        headsetSource.name = QStringLiteral("bt-headset");
        headsetSource.description = QStringLiteral("Headset");
        headsetSource.bus = QStringLiteral("bluetooth");
        m_server->sourceList = {mic, headsetSource};
        m_server->defaultSource = QStringLiteral("builtin-mic");
    }

    // Nothing is returned when either call fails, which differs from an empty list: the first
    // means the server could not be read, the second that it has no inputs.
    std::optional<QList<DefaultInputDevice>> inputs()
    {
        const auto info = m_server->serverInfo();
        const auto sources = m_server->sources();
        if (!info || !sources)
            return std::nullopt;
        QList<DefaultInputDevice> all;
        for (const auto &s : *sources)
            all.append({s.name, s.description, s.bus == QStringLiteral("bluetooth")});
        return all;
    }
    // Keeps three results apart: unknown for a failed read, an input when the default is in the
    // list, and no input when the server answered but its default names no listed source.
    DefaultInputReading read()
    {
        const auto all = inputs();
        if (!all)
            return DefaultInputReading::unknown();
        for (const auto &d : *all)
            if (d.uid == m_server->defaultSource)
                return DefaultInputReading::of(d);
        return DefaultInputReading::of(std::nullopt);
    }
    /// Runs what the worker was given and hands the answers to the main thread.
    void settle()
    {
        // The order matters: the first run lets the main queue pass work to the worker, the worker
        // then reads, and the second run delivers its answers.
        m_queue.runPending();
        m_worker.runAll();
        m_queue.runPending();
    }

    // The queue uses the clock and the worker uses the queue, so each is declared after what it
    // depends on.
    platform::ManualClock m_clock;
    platform::ManualMainQueue m_queue{m_clock};
    std::shared_ptr<platform::FakeSoundServer> m_server = std::make_shared<platform::FakeSoundServer>();
    testsupport::QueuedWork m_worker{m_queue};
};

TEST_F(SoundServerDefaultInputTest, ADefaultSourceChangeIsReadOnTheWorkerAndReportedOnTheMainQueueOnce)
{
    SoundServerDefaultInputObserver observer(m_server, m_queue, m_worker, [this] { return read(); });
    QList<std::optional<DefaultInputDevice>> seen;
    observer.startObserving([&](std::optional<DefaultInputDevice> d) { seen.append(d); });
    // Lets the first read finish, so the built-in microphone is the known input; that first value
    // is not reported as a change.
    settle();
    ASSERT_TRUE(m_server->setDefaultSource(QStringLiteral("bt-headset")));
    // Taken after the switch, so the requests made by the test itself are not counted.
    const int before = m_server->requests;
    // Runs the main queue without the worker. The notice is handled, but the read it asks for has
    // not happened, so nothing can be reported yet.
    m_queue.runPending();
    EXPECT_EQ(m_server->requests, before) << "the main thread reads nothing";
    EXPECT_TRUE(seen.isEmpty());
    settle();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], (DefaultInputDevice{QStringLiteral("bt-headset"), QStringLiteral("Headset"), true}));
    // The event causes another read, and the result is compared with the last input before
    // anything is reported.
    m_server->emit(platform::SoundServerEvent::Server);
    settle();
    EXPECT_EQ(seen.size(), 1) << "the same input again is no change";

    observer.stopObserving();
    ASSERT_TRUE(m_server->setDefaultSource(QStringLiteral("builtin-mic")));
    settle();
    EXPECT_EQ(seen.size(), 1) << "nothing after the stop";
}

TEST_F(SoundServerDefaultInputTest, AReadThatFailsIsNoChangeOfTheInput)
{
    SoundServerDefaultInputObserver observer(m_server, m_queue, m_worker, [this] { return read(); });
    QList<std::optional<DefaultInputDevice>> seen;
    observer.startObserving([&](std::optional<DefaultInputDevice> d) { seen.append(d); });
    settle();
    m_server->reachable = false; // every call runs out of time
    // The event leads to a read that comes back unknown. Taken as no input, it would be reported
    // as a loss of the microphone.
    m_server->emit(platform::SoundServerEvent::Disconnected);
    settle();
    EXPECT_TRUE(seen.isEmpty()) << "the input did not go: it could not be read";
    m_server->reachable = true;
    // The new read finds the built-in microphone. The failed read left the known input in place,
    // so the two compare equal and nothing is reported.
    m_server->emit(platform::SoundServerEvent::Connected);
    settle();
    EXPECT_TRUE(seen.isEmpty()) << "the same input as before the failed read";
}

TEST_F(SoundServerDefaultInputTest, SwitchingBackWritesOnTheWorkerOnlyAnInputPresentNow)
{
    // The switcher gets its list and its write as functions. A failed read becomes an empty list
    // here, so no input counts as present.
    SoundServerDefaultInputSwitcher switcher(
        m_worker, [this] { return inputs().value_or(QList<DefaultInputDevice>()); },
        [this](const QString &uid) { return m_server->setDefaultSource(uid); });
    // Makes the headset the default first, so that writing the built-in microphone back is a real
    // change.
    ASSERT_TRUE(m_server->setDefaultSource(QStringLiteral("bt-headset")));
    QList<bool> done;
    std::optional<DefaultInputDevice> found;
    const int before = m_server->requests;
    switcher.findDevice(QStringLiteral("builtin-mic"), [&](std::optional<DefaultInputDevice> d) { found = d; });
    // This input is not in the list, so its answer is false, and the request after it must still
    // be carried out.
    switcher.setDefaultInput(QStringLiteral("gone"), [&](bool ok) { done.append(ok); });
    switcher.setDefaultInput(QStringLiteral("builtin-mic"), [&](bool ok) { done.append(ok); });
    EXPECT_EQ(m_server->requests, before) << "the main thread reads and writes nothing";
    settle();
    EXPECT_EQ(found, (DefaultInputDevice{QStringLiteral("builtin-mic"), QStringLiteral("Built-in Microphone"), false}));
    // The answers arrive in the order of the requests: false for the missing input, then true for
    // the microphone.
    EXPECT_EQ(done, (QList<bool>{false, true}));
    EXPECT_EQ(m_server->defaultSource, QStringLiteral("builtin-mic"));
}

} // namespace
} // namespace ferrick::audio
