// The focus timer in the running Ondrel on a private desktop with the test
// notification server, driven through its test channel: a short session's
// work end reaches the server as "Work is done" / "Break: 0 min" with
// "Skip break" and no sound; the same ActionInvoked sent by another
// connection changes nothing, the server's own ends the break; malformed
// commands are answered "unparseable command". Through the Focus tab as a
// person: Start counts down from 25:00, Pause keeps the time left, Resume goes
// on, and 45m is stored and survives a restart. The notch shows "☕ Break" for
// 3 s when work ends; an action on an older notification does nothing; a
// stored length that is too short or not a number loads as 1 or 25 minutes.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelFocusTimer : public PrivateDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.notificationServer = true;
        return options;
    }

    bool send(const QString &signalArguments)
    {
        return runOnDesktop(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                             QStringLiteral("/app/ferrick/DistributedNotifications"),
                             QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                             QStringLiteral("string:app.ferrick.test.pomodoro.command"), signalArguments});
    }

    /// Sends the command and returns its outcome (the first outcome written
    /// after it was sent whose "command" is `expected`).
    std::optional<QJsonObject> command(const QString &pairs, const QString &expected)
    {
        const double sentAt = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 0.01;
        if (!send(QStringLiteral("dict:string:string:") + pairs))
            return std::nullopt;
        return outcome(expected, sentAt);
    }

    std::optional<QJsonObject> outcome(const QString &expected, double after)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            QFile file(snapshotPath(QStringLiteral("pomodoro")));
            if (file.open(QIODevice::ReadOnly)) {
                const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
                if (object.value(QStringLiteral("command")).toString() == expected
                    && object.value(QStringLiteral("timestamp")).toDouble() >= after)
                    return object;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    /// With `notch`, the hub is a notch (whose glance the outcomes carry).
    OndrelProcess &start(bool notch = false)
    {
        EXPECT_TRUE(writeDefault(QStringLiteral("FKTestPomodoroControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        EXPECT_TRUE(writeDefault(QStringLiteral("ferrick.pomodoro.notifyPhaseEnd"), QStringLiteral("-bool"),
                                 QStringLiteral("true")));
        QFile::remove(snapshotPath(QStringLiteral("pomodoro")));
        QMap<QString, QString> environment;
        if (notch)
            environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        return startOndrel({{QStringLiteral("--gate-no-banner")}, environment, {}});
    }

    /// Asks for the status until `matches` holds for it; the last status otherwise.
    std::optional<QJsonObject> statusWhen(const std::function<bool(const QJsonObject &)> &matches,
                                          std::chrono::milliseconds within = deadline)
    {
        std::optional<QJsonObject> last;
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            last = command(QStringLiteral("cmd,status"), QStringLiteral("status"));
            if (last && matches(*last))
                return last;
            std::this_thread::sleep_for(50ms);
        }
        return last;
    }
};

bool isWorkDone(const QJsonObject &call)
{
    return call.value(QStringLiteral("call")).toString() == QStringLiteral("Notify")
           && call.value(QStringLiteral("summary")).toString() == QStringLiteral("Work is done");
}

} // namespace

TEST_F(OndrelFocusTimer, AWorkEndNotifiesWithSkipAndOnlyTheServersPressEndsTheBreak)
{
    start();
    const auto armed = outcome(QStringLiteral("armed"), 0);
    ASSERT_TRUE(armed) << "the channel did not arm";
    EXPECT_TRUE(armed->value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(armed->value(QStringLiteral("authorization")).toString(), QStringLiteral("authorized"));

    // Malformed commands are answered, and change nothing.
    const auto malformed =
        command(QStringLiteral("cmd,startSession,workSeconds,abc,restSeconds,3"), QStringLiteral("startSession"));
    ASSERT_TRUE(malformed);
    EXPECT_FALSE(malformed->value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(malformed->value(QStringLiteral("detail")).toString(), QStringLiteral("unparseable command"));
    EXPECT_FALSE(malformed->value(QStringLiteral("running")).toBool());
    const auto invalid = command(QStringLiteral("value,true"), QStringLiteral("invalid"));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->value(QStringLiteral("detail")).toString(), QStringLiteral("unparseable command"));

    // A long break leaves time to press on it.
    const auto started =
        command(QStringLiteral("cmd,startSession,workSeconds,3,restSeconds,30"), QStringLiteral("startSession"));
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->value(QStringLiteral("running")).toBool());
    EXPECT_TRUE(started->value(QStringLiteral("enabled")).toBool());

    const auto notify = desktop().waitForNotificationCall(isWorkDone, deadline);
    ASSERT_TRUE(notify) << "no phase notification reached the server";
    EXPECT_EQ(notify->value(QStringLiteral("body")).toString(), QStringLiteral("Break: 0 min"));
    const QJsonArray actions = notify->value(QStringLiteral("actions")).toArray();
    EXPECT_TRUE(actions.contains(QStringLiteral("app.ferrick.pomodoro.skip-break")));
    EXPECT_TRUE(actions.contains(QStringLiteral("Skip break")));
    EXPECT_EQ(notify->value(QStringLiteral("hints")).toObject().value(QStringLiteral("suppress-sound")).toBool(), true);
    // Named after Ondrel's own desktop entry, which ties it to GNOME's notification switch for Ondrel.
    const QString entry = notify->value(QStringLiteral("hints")).toObject().value(QStringLiteral("desktop-entry")).toString();
    EXPECT_EQ(entry, QStringLiteral("app.ferrick.Ondrel"));
    EXPECT_TRUE(QFileInfo::exists(desktop().dataHome() + QStringLiteral("/applications/") + entry + QStringLiteral(".desktop")));
    const auto id = static_cast<quint32>(notify->value(QStringLiteral("id")).toInteger());

    const auto delivered = command(QStringLiteral("cmd,delivered"), QStringLiteral("delivered"));
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->value(QStringLiteral("deliveredCount")).toInt(), 1);
    EXPECT_TRUE(delivered->value(QStringLiteral("deliveredHasSkipCategory")).toBool());
    EXPECT_TRUE(delivered->value(QStringLiteral("deliveredIdentifiers"))
                    .toArray()
                    .at(0)
                    .toString()
                    .startsWith(QStringLiteral("app.ferrick.pomodoro.phase-end.")));
    EXPECT_EQ(delivered->value(QStringLiteral("segment")).toString(), QStringLiteral("shortRest"));

    // Another program on the bus sends the server's signal: nothing happens.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("dbus-send"),
                             {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                              QStringLiteral("/org/freedesktop/Notifications"),
                              QStringLiteral("org.freedesktop.Notifications.ActionInvoked"),
                              QStringLiteral("uint32:%1").arg(id), QStringLiteral("string:app.ferrick.pomodoro.skip-break")}));
    const auto spoofed = command(QStringLiteral("cmd,status"), QStringLiteral("status"));
    ASSERT_TRUE(spoofed);
    EXPECT_EQ(spoofed->value(QStringLiteral("segment")).toString(), QStringLiteral("shortRest"));
    EXPECT_FALSE(spoofed->value(QStringLiteral("skipFired")).toBool());

    // The server reports the person's press: the break ends.
    ASSERT_TRUE(desktop().answerNotification(id, QStringLiteral("app.ferrick.pomodoro.skip-break")));
    std::optional<QJsonObject> after;
    for (int attempt = 0; attempt < 50; ++attempt) {
        after = command(QStringLiteral("cmd,status"), QStringLiteral("status"));
        if (after && after->value(QStringLiteral("skipFired")).toBool())
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->value(QStringLiteral("skipFired")).toBool());
    EXPECT_EQ(after->value(QStringLiteral("segment")).toString(), QStringLiteral("work"));
    EXPECT_TRUE(after->value(QStringLiteral("running")).toBool());
}

TEST_F(OndrelFocusTimer, TheNotchShowsTheBreakFor3SecondsAndAnOlderNotificationsActionDoesNothing)
{
    start(true);
    ASSERT_TRUE(outcome(QStringLiteral("armed"), 0));
    ASSERT_TRUE(command(QStringLiteral("cmd,startSession,workSeconds,3,restSeconds,60"), QStringLiteral("startSession")));
    const auto onBreak = [](const QJsonObject &s) {
        return s.value(QStringLiteral("glance")).toString().startsWith(QStringLiteral("☕ Break"));
    };
    const auto banner = statusWhen(onBreak);
    ASSERT_TRUE(banner && onBreak(*banner)) << QJsonDocument(banner.value_or(QJsonObject())).toJson().toStdString();
    const auto bannerSeen = std::chrono::steady_clock::now();
    saveScreenshot(QStringLiteral("break-banner"));
    EXPECT_EQ(banner->value(QStringLiteral("segment")).toString(), QStringLiteral("shortRest"));
    // Then the rest's countdown.
    const auto countdown = statusWhen([&](const QJsonObject &s) { return !onBreak(s); }, 10s);
    const auto shownFor = std::chrono::steady_clock::now() - bannerSeen;
    ASSERT_TRUE(countdown && !onBreak(*countdown));
    EXPECT_FALSE(countdown->value(QStringLiteral("glance")).toString().isEmpty());
    EXPECT_GT(shownFor, 1500ms) << "the banner left at once";
    EXPECT_LT(shownFor, 4500ms) << "the banner stayed past its 3 s";
    saveScreenshot(QStringLiteral("break-countdown"));

    // A second work end: the server's press on the first notification does nothing.
    const auto first = desktop().waitForNotificationCall(isWorkDone, deadline);
    ASSERT_TRUE(first);
    const auto firstId = static_cast<quint32>(first->value(QStringLiteral("id")).toInteger());
    ASSERT_TRUE(command(QStringLiteral("cmd,startSession,workSeconds,3,restSeconds,60"), QStringLiteral("startSession")));
    const auto second = desktop().waitForNotificationCall(
        [firstId](const QJsonObject &call) {
            return isWorkDone(call) && static_cast<quint32>(call.value(QStringLiteral("id")).toInteger()) != firstId;
        },
        deadline);
    ASSERT_TRUE(second) << "no second phase notification";
    const auto secondId = static_cast<quint32>(second->value(QStringLiteral("id")).toInteger());
    ASSERT_TRUE(statusWhen([](const QJsonObject &s) {
        return s.value(QStringLiteral("segment")).toString() == QStringLiteral("shortRest");
    }));
    ASSERT_TRUE(desktop().answerNotification(firstId, QStringLiteral("app.ferrick.pomodoro.skip-break")));
    std::this_thread::sleep_for(1s); // the signal has reached Ondrel, were it to act on it
    const auto untouched = command(QStringLiteral("cmd,status"), QStringLiteral("status"));
    ASSERT_TRUE(untouched);
    EXPECT_FALSE(untouched->value(QStringLiteral("skipFired")).toBool());
    EXPECT_EQ(untouched->value(QStringLiteral("segment")).toString(), QStringLiteral("shortRest"));

    // The current one still works.
    ASSERT_TRUE(desktop().answerNotification(secondId, QStringLiteral("app.ferrick.pomodoro.skip-break")));
    const auto skipped = statusWhen([](const QJsonObject &s) { return s.value(QStringLiteral("skipFired")).toBool(); });
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->value(QStringLiteral("skipFired")).toBool());
    EXPECT_EQ(skipped->value(QStringLiteral("segment")).toString(), QStringLiteral("work"));
}

TEST_F(OndrelFocusTimer, SuppressionDropsPostsWhileTheTimerGoesOnAndClearRemovesOnlyTheTimers)
{
    start();
    ASSERT_TRUE(outcome(QStringLiteral("armed"), 0));
    const auto suppressed =
        command(QStringLiteral("cmd,suppressNotification,value,true"), QStringLiteral("suppressNotification"));
    ASSERT_TRUE(suppressed);
    EXPECT_TRUE(suppressed->value(QStringLiteral("notificationSuppressed")).toBool());
    ASSERT_TRUE(command(QStringLiteral("cmd,startSession,workSeconds,2,restSeconds,30"), QStringLiteral("startSession")));
    // The notifier posts a while after the work ends (it asks the server first): the
    // suppression is lifted only once that post was dropped.
    std::optional<QJsonObject> resting;
    for (int attempt = 0; attempt < 100; ++attempt) {
        resting = command(QStringLiteral("cmd,status"), QStringLiteral("status"));
        if (resting && resting->value(QStringLiteral("droppedPosts")).toInt() == 1)
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(resting);
    EXPECT_EQ(resting->value(QStringLiteral("droppedPosts")).toInt(), 1);
    EXPECT_EQ(resting->value(QStringLiteral("segment")).toString(), QStringLiteral("shortRest"));
    EXPECT_EQ(resting->value(QStringLiteral("deliveredCount")).toInt(), 0);
    for (const QJsonObject &call : desktop().notificationCalls())
        EXPECT_FALSE(isWorkDone(call));

    // Posts pass again; the skip from the channel answers through the delegate.
    ASSERT_TRUE(command(QStringLiteral("cmd,suppressNotification,value,false"), QStringLiteral("suppressNotification")));
    ASSERT_TRUE(command(QStringLiteral("cmd,startSession,workSeconds,2,restSeconds,30"), QStringLiteral("startSession")));
    ASSERT_TRUE(desktop().waitForNotificationCall(isWorkDone, deadline));
    const auto skipped = command(QStringLiteral("cmd,skipDelivered"), QStringLiteral("skipDelivered"));
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->value(QStringLiteral("ok")).toBool());
    const auto status = command(QStringLiteral("cmd,status"), QStringLiteral("status"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->value(QStringLiteral("skipFired")).toBool());
    EXPECT_EQ(status->value(QStringLiteral("segment")).toString(), QStringLiteral("work"));

    const auto cleared = command(QStringLiteral("cmd,clearDelivered"), QStringLiteral("clearDelivered"));
    ASSERT_TRUE(cleared);
    std::optional<QJsonObject> afterClear;
    for (int attempt = 0; attempt < 50; ++attempt) {
        afterClear = command(QStringLiteral("cmd,delivered"), QStringLiteral("delivered"));
        if (afterClear && afterClear->value(QStringLiteral("deliveredCount")).toInt() == 0)
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(afterClear);
    EXPECT_EQ(afterClear->value(QStringLiteral("deliveredCount")).toInt(), 0);
    bool closed = false;
    for (const QJsonObject &call : desktop().notificationCalls())
        closed = closed || call.value(QStringLiteral("call")).toString() == QStringLiteral("CloseNotification");
    EXPECT_TRUE(closed);
}

class OndrelFocusTab : public PrivateDesktopTest
{
protected:
    /// The stored notification switch, read from Ondrel's defaults file (tagged JSON).
    QJsonValue storedNotify()
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject tagged = QJsonDocument::fromJson(file.readAll())
                                       .object()
                                       .value(QStringLiteral("ferrick.pomodoro.notifyPhaseEnd"))
                                       .toObject();
        return tagged.isEmpty() ? QJsonValue() : *tagged.begin();
    }

    /// Starts Ondrel with accessibility on and opens the hub panel on the Focus tab.
    bool openFocusTab()
    {
        if (!m_bus) {
            m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
            if (!m_bus->isRunning()) {
                ADD_FAILURE() << m_bus->failure().toStdString();
                return false;
            }
        }
        QMap<QString, QString> environment = m_environment;
        if (m_notch)
            environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment, {}});
        if (!ondrel.isStarted())
            return false;
        m_ondrel = &ondrel;
        const pid_t pid = ondrel.pid();
        m_tree.reset();
        m_tree = std::make_unique<AccessibleTree>(m_bus->address(), pid);
        if (m_notch
            && !windows().waitForWindow(
                [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; },
                deadline))
            return false;
        if (!waitForLaunched(pid))
            return false;
        return openPanel();
    }

    /// Opens the hub's panel on the Focus tab: the notch with a click, the
    /// edge bubble with the clipboard's shortcut.
    bool openPanel()
    {
        const pid_t pid = m_ondrel->pid();
        if (!m_notch) {
            if (!openHubByKeyboard(windows(), input(), pid, deadline))
                return false;
        } else {
            const auto notch = collapsedNotch([](const QRect &) { return true; });
            if (!notch)
                return false;
            input().clickAt(notch->geometry.center());
            if (!windows().waitForWindow(
                    [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; },
                    deadline))
                return false;
        }
        // The second tab of the strip: Overview, Focus, …
        input().pressChord(QStringLiteral("Control_L+2"));
        // The countdown's spoken text begins with the phase.
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            for (const char *phase : {"Ready — ", "Focus — ", "Paused — "})
                if (m_tree->find(QString::fromUtf8(phase)))
                    return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    /// The collapsed notch once its geometry satisfies `fits`.
    std::optional<WindowInfo> collapsedNotch(const std::function<bool(const QRect &)> &fits)
    {
        const pid_t pid = m_ondrel->pid();
        return windows().waitForWindow(
            [pid, &fits](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 100
                       && fits(w.geometry);
            },
            deadline);
    }

    /// Closes the panel; the notch shows the timer line (wider) or nothing.
    std::optional<WindowInfo> closePanelShowing(bool timerLine)
    {
        input().pressChord(QStringLiteral("Escape"));
        return collapsedNotch([timerLine](const QRect &g) { return timerLine ? g.width() > 250 : g.width() <= 250; });
    }

    bool press(const QString &name)
    {
        const auto target = m_tree->waitFor(name, deadline);
        // A choice that shows a selection is a toggle to assistive technology.
        return target
               && (m_tree->doAction(*target, QStringLiteral("Press"))
                   || m_tree->doAction(*target, QStringLiteral("Toggle")));
    }

    /// The countdown's spoken text once it starts with `prefix`.
    QString countdown(const QString &prefix)
    {
        QString found;
        m_tree->waitFor(prefix, deadline, {}, &found);
        return found;
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;
    OndrelProcess *m_ondrel = nullptr;
    /// Added to Ondrel's environment.
    QMap<QString, QString> m_environment;
    /// The notch form (else the edge bubble).
    bool m_notch = true;
};

/// The Focus tab's keyboard cases, in the notch and in the edge bubble.
class OndrelFocusTabKeyboard : public OndrelFocusTab, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        m_notch = GetParam();
        OndrelFocusTab::SetUp();
    }
};

/// The Focus tab on a desktop whose notification server runs.
class OndrelFocusTabWithServer : public OndrelFocusTab
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.notificationServer = true;
        return options;
    }
};

TEST_F(OndrelFocusTab, StartPauseResumeAndALengthThatSurvivesARestart)
{
    ASSERT_TRUE(openFocusTab());
    EXPECT_EQ(countdown(QStringLiteral("Ready — ")), QStringLiteral("Ready — 🍅 25:00 remaining"));

    ASSERT_TRUE(press(QStringLiteral("Start")));
    const QString focusing = countdown(QStringLiteral("Focus — 🍅 24:5"));
    EXPECT_TRUE(focusing.startsWith(QStringLiteral("Focus — 🍅 24:5"))) << focusing.toStdString();
    saveScreenshot(QStringLiteral("focusing"));
    // The collapsed notch widens for the timer line.
    ASSERT_TRUE(closePanelShowing(true)) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("timer-line"));
    ASSERT_TRUE(openPanel());

    ASSERT_TRUE(press(QStringLiteral("Pause")));
    const QString paused = countdown(QStringLiteral("Paused — "));
    ASSERT_FALSE(paused.isEmpty());
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(countdown(QStringLiteral("Paused — ")), paused);
    // Paused, the line is cleared.
    ASSERT_TRUE(closePanelShowing(false)) << windows().describeAll().toStdString();
    ASSERT_TRUE(openPanel());
    EXPECT_EQ(countdown(QStringLiteral("Paused — ")), paused);

    ASSERT_TRUE(press(QStringLiteral("Resume")));
    EXPECT_FALSE(countdown(QStringLiteral("Focus — ")).isEmpty());

    ASSERT_TRUE(press(QStringLiteral("Reset")));
    ASSERT_FALSE(countdown(QStringLiteral("Ready — ")).isEmpty());
    ASSERT_TRUE(press(QStringLiteral("45 minute session")));
    EXPECT_EQ(countdown(QStringLiteral("Ready — 🍅 45")), QStringLiteral("Ready — 🍅 45:00 remaining"));

    ASSERT_TRUE(m_ondrel->terminate());
    ASSERT_TRUE(m_ondrel->waitForExit(deadline));
    ASSERT_TRUE(openFocusTab());
    EXPECT_EQ(countdown(QStringLiteral("Ready — ")), QStringLiteral("Ready — 🍅 45:00 remaining"));
}

// With the keyboard alone: Tab to Start and Space starts the timer, and the
// focus stays on that button, which now reads Pause, so the next Space
// pauses (it does not land on the tab strip and switch tabs).
TEST_P(OndrelFocusTabKeyboard, SpaceOnStartKeepsTheFocusOnThatButtonAndTheNextSpacePauses)
{
    ASSERT_TRUE(openFocusTab());
    ASSERT_FALSE(countdown(QStringLiteral("Ready — ")).isEmpty());
    const auto focusedName = [this] {
        const auto focused = m_tree->find(QString(), [this](const AccessibleRef &ref) {
            return m_tree->hasState(ref, AccessibleTree::focusedState);
        });
        return focused ? m_tree->name(*focused) : QString();
    };
    for (int i = 0; i < 40 && focusedName() != QStringLiteral("Start"); ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_EQ(focusedName(), QStringLiteral("Start"));

    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_FALSE(countdown(QStringLiteral("Focus — ")).isEmpty()) << "Space did not start the timer";
    EXPECT_TRUE(windows().waitUntil([&] { return focusedName() == QStringLiteral("Pause"); }, deadline))
        << "the focus went to \"" << focusedName().toStdString() << "\"";
    saveScreenshot(QStringLiteral("started-with-space"));

    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_FALSE(countdown(QStringLiteral("Paused — ")).isEmpty()) << "the second Space did not pause";
    EXPECT_TRUE(windows().waitUntil([&] { return focusedName() == QStringLiteral("Resume"); }, deadline))
        << "the focus went to \"" << focusedName().toStdString() << "\"";
}

INSTANTIATE_TEST_SUITE_P(Forms, OndrelFocusTabKeyboard, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "Notch" : "Bubble"); });

TEST_F(OndrelFocusTab, AStoredLengthTooShortOrNotANumberLoadsAsOneOrTwentyFiveMinutes)
{
    struct Row {
        const char *name;
        QString type;
        QString value;
        QString shown;
    };
    const Row rows[] = {
        {"five seconds", QStringLiteral("-int"), QStringLiteral("5"), QStringLiteral("Ready — 🍅 01:00 remaining")},
        {"a text", QStringLiteral("-string"), QStringLiteral("long"), QStringLiteral("Ready — 🍅 25:00 remaining")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.pomodoro.durationSeconds"), row.type, row.value));
        ASSERT_TRUE(openFocusTab());
        EXPECT_EQ(countdown(QStringLiteral("Ready — ")), row.shown);
        ASSERT_TRUE(m_ondrel->terminate());
        ASSERT_TRUE(m_ondrel->waitForExit(deadline));
    }
}

// The switch was turned on in an earlier session; this one has no
// notification service. The Focus tab names that cause, not a refusal, and
// leaves the switch (and what is stored) as the person set it.
TEST_F(OndrelFocusTab, WithoutANotificationServiceTheTabNamesThatCauseAndKeepsTheSwitchOn)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.pomodoro.notifyPhaseEnd"), QStringLiteral("-bool"),
                             QStringLiteral("true")));
    ASSERT_TRUE(openFocusTab());
    // The line is always in the tree; shown, it has a place on screen.
    const auto shown = [this](const AccessibleRef &line) {
        const std::optional<QRect> place = m_tree->extents(line);
        return place && !place->isEmpty();
    };
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("No notification service is running."), deadline, shown));
    saveScreenshot(QStringLiteral("no-service"));
    const auto notify = m_tree->waitFor(QStringLiteral("Notify when a phase ends"), deadline);
    ASSERT_TRUE(notify);
    constexpr int checkedState = 4; // ATSPI_STATE_CHECKED
    EXPECT_TRUE(m_tree->hasState(*notify, checkedState)) << "the switch was turned off";
    const auto refusal = m_tree->find(QStringLiteral("Notifications are turned off for Ondrel in the desktop's settings."));
    EXPECT_TRUE(!refusal || !shown(*refusal)) << "a refusal is named where nobody refused";
    EXPECT_EQ(storedNotify(), QJsonValue(true));
    // The timer runs as before.
    ASSERT_TRUE(press(QStringLiteral("Start")));
    EXPECT_FALSE(countdown(QStringLiteral("Focus — ")).isEmpty());
    EXPECT_EQ(storedNotify(), QJsonValue(true));
}

TEST_F(OndrelFocusTabWithServer, GnomesSwitchForOndrelTurnedOffShowsTheWarningAlthoughAServerRuns)
{
    // GNOME's notification settings in a private keyfile backend: Ondrel's
    // application switch is off.
    const QString settings = desktop().configHome() + QStringLiteral("/glib-2.0/settings");
    ASSERT_TRUE(QDir().mkpath(settings));
    QFile keyfile(settings + QStringLiteral("/keyfile"));
    ASSERT_TRUE(keyfile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyfile.write("[org/gnome/desktop/notifications/application/app-ferrick-ondrel]\nenable=false\n");
    keyfile.close();
    m_environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), desktop().configHome());

    ASSERT_TRUE(openFocusTab());
    const auto notify = m_tree->waitFor(QStringLiteral("Notify when a phase ends"), deadline);
    ASSERT_TRUE(notify);
    const std::optional<QRect> where = m_tree->extents(*notify);
    ASSERT_TRUE(where && !where->isEmpty());
    ASSERT_TRUE(input().clickAt(where->center()));
    // The line is always in the tree; shown, it has a place on screen.
    const auto shown = [this](const AccessibleRef &line) {
        const std::optional<QRect> place = m_tree->extents(line);
        return place && !place->isEmpty();
    };
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Notifications are turned off for Ondrel in the desktop's settings."),
                                deadline, shown));
    saveScreenshot(QStringLiteral("denied-by-desktop-switch"));
}

} // namespace ferrick::e2e
