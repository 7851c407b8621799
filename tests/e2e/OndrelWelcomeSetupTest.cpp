// The welcome's setup page in the running Ondrel, on fresh folders, driven as
// a person would: each grant is allowed in Ondrel's own dialog and its row
// turns on (Screen Recording once Ondrel has reopened, the new run opening at
// setup); the speech model downloads from a loopback HTTPS source with its
// progress showing and becomes dictation's model, or fails on a wrong digest
// with Retry and nothing installed. Killed on a page, the next start opens
// there; "Show the welcome again" in General shows it from the start.
// Before the X11 headers, whose macros (Success, None …) clash with its names.
#include "HeldModelServer.h"

#include "AccessibleCase.h"
#include "WelcomeDesktopTest.h"
#include "PrivatePulseServer.h"
#include "SettingsPageDriver.h"
#include "support/UpdateTestFeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QString servedKey = QStringLiteral("whisper:large-v3-turbo");

class OndrelWelcomeSetup : public AccessibleCase<WelcomeDesktopTest>
{
protected:
    /// Waits for an object of `pid` whose spoken name starts with `prefix`.
    bool shows(pid_t pid, const QString &prefix) { return tree(pid).waitFor(prefix, deadline).has_value(); }

    /// Presses the button whose spoken name starts with `prefix`.
    bool pressButton(pid_t pid, const QString &prefix) { return pressAccessible(tree(pid), prefix, deadline); }

    /// Allows `name` ("Microphone") in Ondrel's own dialog.
    bool allowInDialog(pid_t pid, const QString &name)
    {
        const QString title = QStringLiteral("Ondrel \u2014 Allow ") + name;
        const auto isDialog = [pid, title](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.title == title;
        };
        const auto dialog = windows().waitForWindow(isDialog, deadline);
        if (!dialog)
            return false;
        // The keyboard to the dialog (a click on its icon, away from the buttons), then Allow.
        input().clickAt(dialog->geometry.topLeft() + QPoint(30, 30));
        if (!windows().waitForInputFocus(*dialog, deadline))
            return false;
        input().pressChord(QStringLiteral("Return"));
        return windows().waitForNoWindow(isDialog, deadline);
    }

    /// A generated model of 4 MiB (random bytes) served over loopback HTTPS,
    /// and the sources file that points this test build at it.
    std::unique_ptr<HeldModelServer> serveModel(const QString &digest = QString())
    {
        QString certificate, key;
        if (!update::testsupport::makeLoopbackCertificate(desktop().rootPath(), &certificate, &key))
            return nullptr;
        QByteArray model(4 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(49);
        for (char &byte : model)
            byte = char(generator.bounded(256));
        auto server = std::make_unique<HeldModelServer>(certificate, key, model);
        if (!server->isRunning() || !server->writeSources(sourcesPath(), certificate, servedKey, digest))
            return nullptr;
        return server;
    }
    QString sourcesPath() { return desktop().rootPath() + QStringLiteral("/model-sources.json"); }
    QString installedModelPath() { return desktop().ondrelDataDirectory() + QStringLiteral("/models/ggml-large-v3-turbo.bin"); }
};

TEST_F(OndrelWelcomeSetup, GrantsAllowedInOndrelsDialogAndTheDownloadTurnEveryRowOn)
{
    testsupport::PrivatePulseServer pulse;
    ONDREL_REQUIRE_PULSE(pulse);
    const auto server = serveModel();
    ASSERT_TRUE(server);
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &first = start({{QStringLiteral("PULSE_SERVER"), pulse.server()},
                                  {QStringLiteral("ONDREL_TEST_MODEL_SOURCES"), sourcesPath()}});
    ASSERT_TRUE(first.isStarted());
    const pid_t pid = first.pid();
    const auto welcome = waitForWelcome(pid);
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    press(*welcome, QStringLiteral("Return"));
    ASSERT_TRUE(waitForStored(stepKey, 3));
    press(*welcome, QStringLiteral("Return"));
    ASSERT_TRUE(waitForStored(stepKey, 4)) << "Return did not reach the setup page";

    // With a sound server the microphone is there to ask for, as on a person's desktop.
    ASSERT_TRUE(shows(pid, QStringLiteral("Microphone, not on yet, Continue")));
    ASSERT_TRUE(shows(pid, QStringLiteral("0 of 4 on")));
    saveScreenshot(QStringLiteral("setup-fresh"));

    ASSERT_TRUE(pressButton(pid, QStringLiteral("Accessibility, not on yet, Continue")));
    ASSERT_TRUE(allowInDialog(pid, QStringLiteral("Accessibility"))) << windows().describeAll().toStdString();
    ASSERT_TRUE(shows(pid, QStringLiteral("Accessibility, on")));
    ASSERT_TRUE(pressButton(pid, QStringLiteral("Microphone, not on yet, Continue")));
    ASSERT_TRUE(allowInDialog(pid, QStringLiteral("Microphone"))) << windows().describeAll().toStdString();
    ASSERT_TRUE(shows(pid, QStringLiteral("Microphone, on")));
    ASSERT_TRUE(shows(pid, QStringLiteral("2 of 4 on")));
    saveScreenshot(QStringLiteral("setup-two-on"));

    // The download: half arrives and its progress shows, then the rest.
    ASSERT_TRUE(pressButton(pid, QStringLiteral("Download Large v3 Turbo")));
    ASSERT_TRUE(server->waitForHalf(deadline)) << "the model was not asked for";
    ASSERT_TRUE(shows(pid, QStringLiteral("Large v3 Turbo download progress")));
    ASSERT_TRUE(tree(pid).waitFor(QString(), deadline, [&](const AccessibleRef &ref) {
        const QString name = tree(pid).name(ref);
        return name.endsWith(QStringLiteral("% downloaded")) && !name.startsWith(QStringLiteral("0%"));
    })) << "no progress shown";
    saveScreenshot(QStringLiteral("setup-downloading"));
    server->release();
    ASSERT_TRUE(shows(pid, QStringLiteral("Large v3 Turbo is ready. Dictation is on.")));
    EXPECT_EQ(QFileInfo(installedModelPath()).size(), server->model().size());
    ASSERT_TRUE(shows(pid, QStringLiteral("3 of 4 on")));
    saveScreenshot(QStringLiteral("setup-model-ready"));

    // Screen Recording takes a reopen; the new run opens at setup with every row on.
    ASSERT_TRUE(pressButton(pid, QStringLiteral("Screen Recording, not on yet, Continue")));
    ASSERT_TRUE(allowInDialog(pid, QStringLiteral("Screen Recording"))) << windows().describeAll().toStdString();
    ASSERT_TRUE(shows(pid, QStringLiteral("Screen Recording, needs Ondrel to reopen, Reopen Ondrel")));
    saveScreenshot(QStringLiteral("setup-needs-reopen"));
    ASSERT_TRUE(pressButton(pid, QStringLiteral("Screen Recording, needs Ondrel to reopen, Reopen Ondrel")));
    ASSERT_TRUE(first.waitForExit(deadline)) << "Ondrel did not quit to reopen";
    const auto reopened = waitForWelcome([pid](pid_t p) { return p > 0 && p != pid; });
    ASSERT_TRUE(reopened) << windows().describeAll().toStdString();
    const pid_t second = reopened->pid;
    EXPECT_TRUE(shows(second, QStringLiteral("Screen Recording, on")));
    EXPECT_TRUE(shows(second, QStringLiteral("Large v3 Turbo is ready. Dictation is on.")));
    EXPECT_TRUE(shows(second, QStringLiteral("4 of 4 on")));
    EXPECT_EQ(storedValue(stepKey), QJsonValue(4));
    saveScreenshot(QStringLiteral("setup-all-on"));
}

TEST_F(OndrelWelcomeSetup, AWrongDigestFailsWithRetryAndInstallsNothing)
{
    const auto server = serveModel(QString(64, u'0'));
    ASSERT_TRUE(server);
    server->release();
    ASSERT_TRUE(writeDefault(stepKey, QStringLiteral("-int"), QStringLiteral("4")));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = start({{QStringLiteral("ONDREL_TEST_MODEL_SOURCES"), sourcesPath()}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForWelcome(pid)) << windows().describeAll().toStdString();

    ASSERT_TRUE(pressButton(pid, QStringLiteral("Download Large v3 Turbo")));
    ASSERT_TRUE(shows(pid, QStringLiteral("Try downloading Large v3 Turbo again"))) << "no Retry";
    EXPECT_TRUE(shows(pid, QStringLiteral("the published file is not the one this version expects")));
    saveScreenshot(QStringLiteral("setup-download-failed"));
    EXPECT_FALSE(QFile::exists(installedModelPath()));
    EXPECT_EQ(QDir(desktop().ondrelDataDirectory() + QStringLiteral("/models"))
                  .entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList())
        << "the refused download was left behind";
    EXPECT_FALSE(tree(pid).find(QStringLiteral("Large v3 Turbo is ready"))) << "the row turned on";
}

struct KilledCase {
    const char *name;
    /// Returns pressed from the introduction before the kill.
    int presses;
    /// The page it stood on, and the one after it.
    int step;
    int next;
};

class OndrelWelcomeKilled : public OndrelWelcomeSetup, public ::testing::WithParamInterface<KilledCase>
{
};

TEST_P(OndrelWelcomeKilled, TheNextStartOpensOnThePageItStoodOn)
{
    const KilledCase &c = GetParam();
    OndrelProcess &first = start();
    ASSERT_TRUE(first.isStarted());
    const auto welcome = waitForWelcome(first.pid());
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    for (int i = 0; i < c.presses; ++i)
        press(*welcome, QStringLiteral("Return"));
    ASSERT_TRUE(waitForStored(stepKey, c.step));
    ASSERT_TRUE(first.sendSignal(SIGKILL));
    ASSERT_TRUE(first.waitForExit(deadline));

    OndrelProcess &second = start();
    const auto again = waitForWelcome(second.pid());
    ASSERT_TRUE(again) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("after-kill"));
    // The page it opened on shows in where Return goes from it.
    press(*again, QStringLiteral("Return"));
    EXPECT_TRUE(waitForStored(stepKey, c.next))
        << "stored step " << storedValue(stepKey).toVariant().toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, OndrelWelcomeKilled,
                         ::testing::Values(KilledCase {"OnTheModulesPage", 1, 3, 4},
                                           KilledCase {"OnTheSetupPage", 2, 4, 5}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OndrelWelcomeSetup, ShowTheWelcomeAgainInGeneralShowsItFromTheStart)
{
    // Completed some time ago, on the fifth page.
    ASSERT_TRUE(writeDefault(completedKey, QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(stepKey, QStringLiteral("-int"), QStringLiteral("5")));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = start();
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    ASSERT_FALSE(windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == welcomeTitle; }, 1s))
        << "a completed welcome opened by itself";

    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    input().clickAt(notch->geometry.center());
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(openSettingsPage(windows(), input(), *panel, deadline)) << "the gear did not open the settings page";
    ASSERT_TRUE(pressButton(pid, QStringLiteral("Show the welcome again")));

    const auto welcome = waitForWelcome(pid);
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("shown-again"));
    EXPECT_NE(storedValue(completedKey), QJsonValue(true)) << "it is due again";
    // From the introduction, Return goes to the modules page.
    press(*welcome, QStringLiteral("Return"));
    EXPECT_TRUE(waitForStored(stepKey, 3))
        << "stored step " << storedValue(stepKey).toVariant().toString().toStdString();
}

} // namespace

} // namespace ferrick::e2e
