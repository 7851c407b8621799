// The first-run welcome in the running Ondrel, on fresh folders: it opens
// centred, Return walks it, Escape puts it away and the next start resumes
// where it stood; Done ends it for good. Stored values that make no sense open
// the introduction; a restart made for a grant opens the setup page.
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
