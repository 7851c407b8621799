// The first-run welcome in the running Ondrel, on fresh folders: it opens
// centred, Return walks it, Escape puts it away and the next start resumes
// where it stood; Done ends it for good. Stored values that make no sense open
// the introduction; a restart made for a grant opens the setup page.
#include "AccessibleCase.h"
#include "WelcomeDesktopTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelWelcome : public WelcomeDesktopTest
{
};

TEST_F(OndrelWelcome, AFreshStartOpensItCentredReturnWalksItAndTheNextStartResumes)
{
    OndrelProcess &first = start();
    ASSERT_TRUE(first.isStarted());
    const auto welcome = waitForWelcome(first.pid());
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    // Titled and closable only: the window manager offers neither minimise,
    // maximise nor a change of size (nor shows their buttons).
    const auto framed = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.id == welcome->id && w.allowedActions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"));
        },
        deadline);
    ASSERT_TRUE(framed) << welcome->describe().toStdString();
    EXPECT_TRUE(framed->allowedActions.contains(QStringLiteral("_NET_WM_ACTION_MOVE")));
    for (const char *action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                               "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"})
        EXPECT_FALSE(framed->allowedActions.contains(QLatin1String(action))) << action;
    saveScreenshot(QStringLiteral("welcome-introduction"));
    // Centred on the 1920 by 1080 screen.
    const QPoint centre = welcome->geometry.center();
    EXPECT_NEAR(centre.x(), 960, 40);
    EXPECT_NEAR(centre.y(), 540, 80);

    press(*welcome, QStringLiteral("Return"));
    ASSERT_TRUE(waitForStored(stepKey, 3)) << "Return did not move to the modules page";
    saveScreenshot(QStringLiteral("welcome-modules"));
    press(*welcome, QStringLiteral("Return"));
    ASSERT_TRUE(waitForStored(stepKey, 4)) << "Return did not move to the setup page";
    saveScreenshot(QStringLiteral("welcome-setup"));

    // Escape puts it away for now; the step stays.
    press(*welcome, QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWelcome(first.pid()));
    EXPECT_TRUE(waitForStored(dismissedKey, 1));
    EXPECT_EQ(storedValue(stepKey), QJsonValue(4));
    ASSERT_TRUE(first.terminate());
    ASSERT_TRUE(first.waitForExit(deadline));

    OndrelProcess &second = start();
    const auto again = waitForWelcome(second.pid());
    ASSERT_TRUE(again) << "the welcome is still due after one dismissal";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(storedValue(stepKey), QJsonValue(4)) << "the next start opens where it stood";
    saveScreenshot(QStringLiteral("welcome-resumed"));
}

TEST_F(OndrelWelcome, DoneOnTheLastPageEndsItAndTheNextStartShowsNone)
{
    ASSERT_TRUE(writeDefault(stepKey, QStringLiteral("-int"), QStringLiteral("12")));
    OndrelProcess &first = start();
    const auto welcome = waitForWelcome(first.pid());
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("welcome-done-page"));
    press(*welcome, QStringLiteral("Return")); // Done
    ASSERT_TRUE(waitForNoWelcome(first.pid()));
    ASSERT_TRUE(waitForStored(completedKey, true));
    ASSERT_TRUE(first.terminate());
    ASSERT_TRUE(first.waitForExit(deadline));

    OndrelProcess &second = start();
    ASSERT_TRUE(waitForLaunched(second.pid()));
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(windows().waitForWindow(
        [pid = second.pid()](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == welcomeTitle; },
        1s))
        << "a completed welcome does not open again";
}

/// The welcome with the keyboard alone, read as a screen reader reads it.
class OndrelWelcomeKeyboard : public AccessibleCase<WelcomeDesktopTest>
{
protected:
    /// The spoken name of the deepest object that has the keyboard, if any.
    std::optional<QString> focusedName(AccessibleTree &objects)
    {
        const QList<AccessibleRef> found = objects.findAll(
            QString(), [&](const AccessibleRef &r) { return objects.hasState(r, AccessibleTree::focusedState); });
        if (found.isEmpty())
            return std::nullopt;
        return objects.name(found.back());
    }

    /// Presses Tab until the object named `name` has the keyboard (at most
    /// `presses` times); the names met on the way go to `met`.
    bool tabTo(AccessibleTree &objects, const QString &name, QStringList &met, int presses = 30)
    {
        for (int i = 0; i < presses; ++i) {
            const std::optional<QString> before = focusedName(objects);
            if (before == name)
                return true;
            if (!input().pressChord(QStringLiteral("Tab")))
                return false;
            std::optional<QString> now;
            windows().waitUntil([&] { return (now = focusedName(objects)) && now != before; }, 3s);
            met.append(now.value_or(QStringLiteral("(nothing)")));
        }
        return focusedName(objects) == name;
    }
};

// On a try-it page Tab reaches "Skip this one" and Space on it moves to the
// next page, the welcome still open; there Tab reaches Back and Space on it
// goes back a page. Neither ends or puts away the welcome.
TEST_F(OndrelWelcomeKeyboard, TabReachesBackAndSkipThisOneAndSpaceDoesWhatEachSays)
{
    startAccessibilityBus();
    ASSERT_TRUE(writeDefault(stepKey, QStringLiteral("-int"), QStringLiteral("5"))); // the hub's try-it page
    OndrelProcess &ondrel = start({{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}});
    ASSERT_TRUE(ondrel.isStarted());
    const auto welcome = waitForStillWelcome(ondrel.pid());
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(ondrel.pid());
    ASSERT_TRUE(objects.waitForNamed(QStringLiteral("Skip this probe"), deadline)) << "no Skip on the try-it page";
    // The window takes the keyboard (the primary button has it).
    input().clickAt(welcome->geometry.topLeft() + QPoint(welcome->geometry.width() - 40, 30));
    ASSERT_TRUE(windows().waitForInputFocus(*welcome, deadline)) << "the welcome did not take the keyboard";
    ASSERT_TRUE(windows().waitUntil([&] { return focusedName(objects).has_value(); }, deadline));

    QStringList met;
    ASSERT_TRUE(tabTo(objects, QStringLiteral("Skip this probe"), met))
        << "Tab never reached Skip: " << met.join(" | ").toStdString();
    EXPECT_FALSE(met.contains(QString())) << "a Tab stop without a name: " << met.join(" | ").toStdString();
    saveScreenshot(QStringLiteral("welcome-skip-focused"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(windows().waitUntil([&] { return storedValue(stepKey).toInt() > 5; }, deadline))
        << "Skip this one did not move on: step " << storedValue(stepKey).toInt();
    const int next = storedValue(stepKey).toInt();
    // Still the welcome, on the page after: its Back names the hub's try-it page.
    ASSERT_TRUE(objects.waitForNamed(QStringLiteral("Back to the hub probe"), deadline));
    EXPECT_TRUE(waitForWelcome(ondrel.pid()));
    EXPECT_NE(storedValue(completedKey), QJsonValue(true));
    EXPECT_NE(storedValue(dismissedKey), QJsonValue(1));

    met.clear();
    ASSERT_TRUE(tabTo(objects, QStringLiteral("Back to the hub probe"), met))
        << "Tab never reached Back: " << met.join(" | ").toStdString();
    saveScreenshot(QStringLiteral("welcome-back-focused"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(waitForStored(stepKey, 5)) << "Back did not go back from step " << next;
    EXPECT_TRUE(objects.waitForNamed(QStringLiteral("Skip this probe"), deadline));
    EXPECT_TRUE(waitForWelcome(ondrel.pid()));
    EXPECT_NE(storedValue(completedKey), QJsonValue(true));
    EXPECT_NE(storedValue(dismissedKey), QJsonValue(1));
}

struct StoredCase {
    const char *name;
    QString type;
    QString value;
    bool relaunchMark;
    /// The page after the one it opens on.
    int next;
};

class OndrelWelcomeStored : public OndrelWelcome, public testing::WithParamInterface<StoredCase>
{
};

TEST_P(OndrelWelcomeStored, OpensThePageTheStoredValuesCallFor)
{
    const StoredCase &c = GetParam();
    ASSERT_TRUE(writeDefault(stepKey, c.type, c.value));
    if (c.relaunchMark)
        ASSERT_TRUE(writeDefault(QStringLiteral("permissions.welcomeRelaunchForGrant"), QStringLiteral("-bool"),
                                 QStringLiteral("true")));
    OndrelProcess &ondrel = start();
    const auto welcome = waitForWelcome(ondrel.pid());
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("welcome-opened"));
    // The page it opened on shows in where Return goes from it.
    press(*welcome, QStringLiteral("Return"));
    EXPECT_TRUE(waitForStored(stepKey, c.next))
        << "stored step " << storedValue(stepKey).toVariant().toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stored, OndrelWelcomeStored,
    testing::Values(StoredCase {"NinetyNineOpensTheIntroduction", "-int", "99", false, 3},
                    StoredCase {"TextOpensTheIntroduction", "-string", "setup", false, 3},
                    StoredCase {"ARelaunchMarkOpensSetup", "-int", "0", true, 5}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

} // namespace ferrick::e2e
