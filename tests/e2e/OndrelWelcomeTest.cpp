// The first-run welcome in the running Ondrel, on fresh folders: it opens
// centred, Return walks it, Escape puts it away and the next start resumes
// where it stood; Done ends it for good. Stored values that make no sense open
// the introduction; a restart made for a grant opens the setup page.
#include "PrivateDesktopTest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QString welcomeTitle = QStringLiteral("Ondrel \u2014 Welcome");
const QString stepKey = QStringLiteral("permissions.welcomeStep");
const QString completedKey = QStringLiteral("permissions.hasCompletedWelcome");
const QString dismissedKey = QStringLiteral("permissions.welcomeDismissCount");

class OndrelWelcome : public PrivateDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.welcomeCompleted = false;
        return options;
    }

    OndrelProcess &start()
    {
        return startOndrel({{QStringLiteral("--gate-no-banner")},
                            {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    }

    std::optional<WindowInfo> waitForWelcome(pid_t pid)
    {
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == welcomeTitle; }, deadline);
    }

    bool waitForNoWelcome(pid_t pid, std::chrono::milliseconds timeout = deadline)
    {
        return windows().waitForNoWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == welcomeTitle; }, timeout);
    }

    /// One of Ondrel's stored values, read from its defaults file (tagged JSON).
    QJsonValue storedValue(const QString &key)
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject tagged = QJsonDocument::fromJson(file.readAll()).object().value(key).toObject();
        return tagged.isEmpty() ? QJsonValue() : *tagged.begin();
    }

    bool waitForStored(const QString &key, const QJsonValue &value)
    {
        return windows().waitUntil([&] { return storedValue(key) == value; }, deadline);
    }

    /// Gives the welcome the keyboard (a click beside its heading) and presses `key`.
    void press(const WindowInfo &window, const QString &key)
    {
        input().clickAt(window.geometry.topLeft() + QPoint(window.geometry.width() - 40, 30));
        std::this_thread::sleep_for(300ms);
        input().pressChord(key);
    }
};

TEST_F(OndrelWelcome, AFreshStartOpensItCentredReturnWalksItAndTheNextStartResumes)
{
    OndrelProcess &first = start();
    ASSERT_TRUE(first.isStarted());
    const auto welcome = waitForWelcome(first.pid());
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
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
    int opens;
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
    ASSERT_TRUE(waitForWelcome(ondrel.pid())) << windows().describeAll().toStdString();
    EXPECT_TRUE(waitForStored(stepKey, c.opens)) << "stored step " << storedValue(stepKey).toVariant().toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stored, OndrelWelcomeStored,
    testing::Values(StoredCase {"NinetyNineOpensTheIntroduction", "-int", "99", false, 0},
                    StoredCase {"TextOpensTheIntroduction", "-string", "setup", false, 0},
                    StoredCase {"ARelaunchMarkOpensSetup", "-int", "0", true, 4}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

} // namespace ferrick::e2e
