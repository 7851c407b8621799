// Permissions in the running Ondrel, driven as a person would: a request shows
// the explanation, Continue shows Ondrel's permission dialog; Allow makes the
// Permissions tab read "Granted"; Deny leads to the guidance, whose button
// opens the Permissions tab, where Allow works. An explanation on screen does
// not keep a SIGTERM from ending Ondrel.
#include "FileWait.h"
#include "PrivateDesktopTest.h"

#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelPermissions : public PrivateDesktopTest
{
protected:
    /// Sends a command to Ondrel's permissions test channel.
    bool command(const QString &name, const QString &kind = {})
    {
        QString payload = QStringLiteral("dict:string:string:command,") + name;
        if (!kind.isEmpty())
            payload += QStringLiteral(",kind,") + kind;
        return runOnDesktop(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                             QStringLiteral("/app/ferrick/DistributedNotifications"),
                             QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                             QStringLiteral("string:app.ferrick.test.permissions-ui.command"), payload});
    }

    /// The Permissions tab's row of `kind` once `matches` holds for it.
    std::optional<QJsonObject> waitForRow(const QString &kind, const std::function<bool(const QJsonObject &)> &matches)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            QFile::remove(snapshotPath(QStringLiteral("permissions-ui")));
            if (!command(QStringLiteral("snapshot")))
                return std::nullopt;
            // The channel answers on Ondrel's main thread; a fresh file is the answer.
            const auto answerBy = std::chrono::steady_clock::now() + 5s;
            while (!QFile::exists(snapshotPath(QStringLiteral("permissions-ui"))) && std::chrono::steady_clock::now() < answerBy)
                std::this_thread::sleep_for(50ms);
            QFile file(snapshotPath(QStringLiteral("permissions-ui")));
            if (file.open(QIODevice::ReadOnly)) {
                const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).object().value("rows").toArray();
                for (const QJsonValue &row : rows)
                    if (row.toObject().value("kind").toString() == kind && matches(row.toObject()))
                        return row.toObject();
            }
            std::this_thread::sleep_for(200ms);
        }
        return std::nullopt;
    }

    std::optional<WindowInfo> waitForTitle(pid_t pid, const QString &title)
    {
        return windows().waitForWindow(
            [pid, title](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == title; }, deadline);
    }

    /// Gives the window the keyboard (a click on its icon, away from the buttons) and presses `key`.
    void answer(const WindowInfo &window, const QString &key)
    {
        input().clickAt(window.geometry.topLeft() + QPoint(30, 30));
        std::this_thread::sleep_for(300ms);
        input().pressChord(key);
    }

    /// Starts Ondrel with the permissions test channel armed.
    OndrelProcess &startWithChannel(const QMap<QString, QString> &extraEnvironment = {})
    {
        EXPECT_TRUE(runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"),
                                 {QStringLiteral("write"), QStringLiteral("FKTestPermissionsUi"),
                                  QStringLiteral("-bool"), QStringLiteral("true")}));
        QFile::remove(snapshotPath(QStringLiteral("permissions-ui")));
        QMap<QString, QString> environment{{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}};
        environment.insert(extraEnvironment);
        return startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
    }
};

TEST_F(OndrelPermissions, AllowGrantsAndDenyLeadsThroughTheGuidanceToAWorkingAllow)
{
    OndrelProcess &ondrel = startWithChannel();
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline))
        << windows().describeAll().toStdString();

    // Allow: the explanation, then Ondrel's dialog.
    ASSERT_TRUE(command(QStringLiteral("request"), QStringLiteral("accessibility")));
    const auto prePrompt = waitForTitle(pid, QStringLiteral("Ondrel \u2014 Accessibility Access"));
    saveScreenshot(QStringLiteral("pre-prompt"));
    ASSERT_TRUE(prePrompt) << windows().describeAll().toStdString();
    answer(*prePrompt, QStringLiteral("Return")); // Continue
    const auto dialog = waitForTitle(pid, QStringLiteral("Ondrel \u2014 Allow Accessibility"));
    saveScreenshot(QStringLiteral("dialog"));
    ASSERT_TRUE(dialog) << windows().describeAll().toStdString();
    answer(*dialog, QStringLiteral("Return")); // Allow
    ASSERT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title.startsWith("Ondrel \u2014"); },
        deadline));

    // Deny: the guidance, whose button opens the Permissions tab.
    ASSERT_TRUE(command(QStringLiteral("request"), QStringLiteral("inputMonitoring")));
    const auto secondPrompt = waitForTitle(pid, QStringLiteral("Ondrel \u2014 Input Monitoring Access"));
    ASSERT_TRUE(secondPrompt) << windows().describeAll().toStdString();
    answer(*secondPrompt, QStringLiteral("Return"));
    const auto secondDialog = waitForTitle(pid, QStringLiteral("Ondrel \u2014 Allow Input Monitoring"));
    ASSERT_TRUE(secondDialog) << windows().describeAll().toStdString();
    answer(*secondDialog, QStringLiteral("Escape")); // Deny
    const auto guidance = waitForTitle(pid, QStringLiteral("Ondrel \u2014 Enable Input Monitoring"));
    saveScreenshot(QStringLiteral("guidance"));
    ASSERT_TRUE(guidance) << windows().describeAll().toStdString();
    answer(*guidance, QStringLiteral("Return")); // Open Settings ▸ Permissions ▸ Input Monitoring

    const auto granted = waitForRow(QStringLiteral("accessibility"), [](const QJsonObject &row) {
        return row.value("pill").toString() == QStringLiteral("Granted");
    });
    ASSERT_TRUE(granted) << windows().describeAll().toStdString();
    const auto denied = waitForRow(QStringLiteral("inputMonitoring"), [](const QJsonObject &row) {
        return row.value("pill").toString() == QStringLiteral("Denied")
            && row.value("action").toString() == QStringLiteral("Allow");
    });
    saveScreenshot(QStringLiteral("tab-denied"));
    ASSERT_TRUE(denied);

    // The panel may still be settling into place: click where the button
    // stays put, and click again if the first press landed before it did.
    const auto isDenied = [](const QJsonObject &row) {
        return row.value("pill").toString() == QStringLiteral("Denied")
            && row.value("action").toString() == QStringLiteral("Allow");
    };
    std::optional<QJsonObject> allowed;
    for (int attempt = 0; attempt < 5 && !allowed; ++attempt) {
        const auto before = waitForRow(QStringLiteral("inputMonitoring"), isDenied);
        std::this_thread::sleep_for(500ms);
        const auto after = waitForRow(QStringLiteral("inputMonitoring"), isDenied);
        if (!before || !after)
            break;
        if (before->value("x") != after->value("x") || before->value("y") != after->value("y"))
            continue;
        input().clickAt(QPoint(after->value("x").toInt(), after->value("y").toInt()));
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!allowed && std::chrono::steady_clock::now() < end) {
            allowed = waitForRow(QStringLiteral("inputMonitoring"), [](const QJsonObject &row) {
                return row.value("pill").toString() != QStringLiteral("Denied");
            });
        }
        if (allowed && allowed->value("pill").toString() != QStringLiteral("Granted"))
            allowed.reset();
    }
    saveScreenshot(QStringLiteral("tab-granted"));
    ASSERT_TRUE(allowed);
    // The guidance has done its work and is gone.
    EXPECT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.title == QStringLiteral("Ondrel \u2014 Enable Input Monitoring");
        },
        deadline));
}

TEST_F(OndrelPermissions, OneSigtermEndsOndrelInOrderWhileAnExplanationIsOpen)
{
    OndrelProcess &ondrel = startWithChannel({{QStringLiteral("ONDREL_DEBUG_LOG"), QStringLiteral("1")}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));

    // The microphone's window, as the dictation shortcut brings it up: the
    // explanation, or the guidance where the private desktop has no microphone.
    ASSERT_TRUE(command(QStringLiteral("request"), QStringLiteral("microphone")));
    const auto explanation = windows().waitForWindow(
        [pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.title.startsWith(QStringLiteral("Ondrel \u2014 "))
                && w.title.contains(QStringLiteral("Microphone"));
        },
        deadline);
    saveScreenshot(QStringLiteral("microphone-explanation"));
    ASSERT_TRUE(explanation) << windows().describeAll().toStdString();

    // One signal: Ondrel tears down and returns from main.
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline)) << "still running after one SIGTERM";
    EXPECT_EQ(ondrel.exitStatus(), (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}))
        << ondrel.exitStatus()->description().toStdString();
    EXPECT_TRUE(ondrel.standardError().contains(QStringLiteral("teardown step: "))) << "no teardown ran";

    // The crash watchdog records the run as a quit once Ondrel has gone.
    const core::LaunchGuardFiles files = core::LaunchGuardFiles::inDataDirectory(desktop().ondrelDataDirectory());
    const auto line = waitForLineInFile(
        files.runsPath(), [](const QString &text) { return core::LaunchRun::parse(text).has_value(); }, deadline);
    ASSERT_TRUE(line) << "no run recorded in " << files.runsPath().toStdString();
    EXPECT_EQ(core::LaunchRun::parse(*line)->ending, core::LaunchRun::Ending::Quit) << line->toStdString();
}

} // namespace

} // namespace ferrick::e2e
