// AI usage limits in the running Ondrel on a private desktop and HOME: the hub
// footer shows the Codex and Claude lines from fixture files (read over
// AT-SPI), a tap refreshes them, "show percent" opens the AI limits section,
// and threshold notifications reach the fake notification server once per
// threshold for the whole run. With the bubble as the surface the tray icon's
// tool tip carries the figure and follows a new reading once the tray menu
// opens.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "TargetPaths.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

namespace ferrick::e2e {

namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 30s;

class OndrelLimits : public PrivateDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.notificationServer = true;
        return options;
    }

    /// A Codex rollout at these percentages, its windows resetting hours and days from now.
    void writeRollout(double primary, double secondary, const QString &name = QStringLiteral("rollout-a.jsonl"))
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString folder = desktop().homePath() + QStringLiteral("/.codex/sessions/2026/01/05");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(QStringLiteral(R"({"type":"event_msg","rate_limits":{"primary":{"used_percent":%1,"window_minutes":300,"resets_at":%3},"secondary":{"used_percent":%2,"window_minutes":10080,"resets_at":%4}}})")
                       .arg(primary)
                       .arg(secondary)
                       .arg(now + 4 * 3600)
                       .arg(now + 5 * 86400)
                       .toUtf8()
                   + "\n");
    }

    /// A Claude Code transcript that used 1500 tokens.
    void writeTranscript()
    {
        const QString folder = desktop().homePath() + QStringLiteral("/.claude/projects/project");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/session.jsonl"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"type":"assistant","message":{"role":"assistant","usage":{"input_tokens":1000,"output_tokens":500}}})" "\n");
    }

    /// Starts the accessibility bus and Ondrel with the notch (the footer shows in the hub).
    bool start()
    {
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        if (!m_bus->isRunning()) {
            ADD_FAILURE() << m_bus->failure().toStdString();
            return false;
        }
        m_ondrel = startOndrelWithNotch(m_notch);
        return m_ondrel && waitForLaunched(m_ondrel->pid());
    }

    std::optional<WindowInfo> openPanel()
    {
        const pid_t pid = m_ondrel->pid();
        input().clickAt(m_notch->geometry.center());
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    }

    bool closePanel()
    {
        input().pressChord(QStringLiteral("Escape"));
        const pid_t pid = m_ondrel->pid();
        return windows().waitForNoWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    }

    AccessibleTree &tree()
    {
        if (!m_tree)
            m_tree = std::make_unique<AccessibleTree>(m_bus->address());
        return *m_tree;
    }

    /// Waits until the object named `name` has the description `expected` (a settings row's caption).
    bool waitForDescription(const QString &name, const QString &expected)
    {
        return tree()
            .waitFor(name, deadline,
                     [&](const AccessibleRef &ref) {
                         return tree().property(ref, QStringLiteral("Description")) == expected;
                     })
            .has_value();
    }

    /// Waits for an object named with `prefix` (the footer is rebuilt as readings arrive).
    std::optional<AccessibleRef> waitForNamed(const QString &prefix, QString *foundName = nullptr,
                                              std::chrono::milliseconds timeout = deadline)
    {
        return tree().waitFor(prefix, timeout, {}, foundName);
    }

    /// Presses the object named `name` until one named `shown` appears (the
    /// footer's rows are rebuilt as readings arrive, so a found one may go).
    bool pressUntil(const QString &name, const QString &shown)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const auto target = waitForNamed(name, nullptr, 10s);
            if (target && doAction(*target, QStringLiteral("Press")) && waitForNamed(shown, nullptr, 5s))
                return true;
        }
        return false;
    }

    bool doAction(const AccessibleRef &ref, const QString &actionName) { return tree().doAction(ref, actionName); }

    QList<QJsonObject> limitNotifications()
    {
        QList<QJsonObject> found;
        for (const QJsonObject &call : desktop().notificationCalls()) {
            if (call.value(QStringLiteral("call")).toString() == QStringLiteral("Notify"))
                found << call;
        }
        return found;
    }

    /// Clicks the middle of an accessible object, as a person would.
    bool click(const AccessibleRef &ref)
    {
        const std::optional<QRect> box = tree().extents(ref);
        return box && input().clickAt(box->center());
    }

    /// Opens the panel's settings at the AI limits section with the pointer.
    bool openAILimitsPage()
    {
        if (!openPanel())
            return false;
        const pid_t pid = m_ondrel->pid();
        std::optional<AccessibleRef> section;
        // The panel may still grow after it first shows: click the gear where it is now.
        // The panel may still be growing: let it settle, then click the gear once
        // (a second click would close the settings again).
        QThread::msleep(1500);
        for (int attempt = 0; attempt < 1 && !section; ++attempt) {
            const auto panel = windows().waitForWindow(
                [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, 5s);
            if (!panel)
                break;
            const QRect g = panel->geometry;
            input().clickAt(QPoint(g.right() - ONDREL_E2E_GEAR_FROM_RIGHT, g.top() + ONDREL_E2E_GEAR_FROM_TOP));
            section = waitForNamed(QStringLiteral("AI limits"), nullptr, deadline);
        }
        bool shown = false;
        for (int attempt = 0; section && attempt < 4 && !shown; ++attempt)
            shown = click(*section) && waitForNamed(QStringLiteral("Ask Claude Code to connect"), nullptr, 5s);
        if (!shown) {
            saveScreenshot(QStringLiteral("no-ai-limits-page"));
            return false;
        }
        return true;
    }

    /// Runs a status-line command as Claude Code does (a shell with the payload on
    /// its input); false when it did not end within 10 s.
    bool runStatusLine(const QString &command, const QByteArray &payload, QByteArray *output = nullptr)
    {
        QProcess shell;
        shell.setProcessEnvironment(desktop().environment());
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        if (!shell.waitForStarted(10000))
            return false;
        shell.write(payload);
        shell.closeWriteChannel();
        if (!shell.waitForFinished(10000)) {
            shell.kill();
            shell.waitForFinished(5000);
            return false;
        }
        if (output)
            *output = shell.readAllStandardOutput();
        return shell.exitCode() == 0;
    }

    void writeClaudeSettings(const QString &command)
    {
        QDir().mkpath(desktop().homePath() + QStringLiteral("/.claude"));
        QFile file(desktop().homePath() + QStringLiteral("/.claude/settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("statusLine"),
                                              QJsonObject{{QStringLiteral("type"), QStringLiteral("command")},
                                                          {QStringLiteral("command"), command}}}})
                       .toJson());
    }

    QString limitsFolder() { return desktop().ondrelDataDirectory() + QStringLiteral("/limits"); }

    /// On the open AI limits page: scrolls down until the switch spoken as
    /// `title` lies in the page's visible part and clicks it, as a person does.
    bool clickPageSwitch(const QString &title)
    {
        const pid_t pid = m_ondrel->pid();
        const auto panel = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
        const auto page = waitForNamed(QStringLiteral("Ask Claude Code to connect"));
        const std::optional<QRect> pageBox = page ? tree().extents(*page) : std::nullopt;
        if (!panel || !pageBox)
            return false;
        // The switch speaks the row's title (the label beside it carries the caption as its
        // description); it counts once it lies above the panel's footer.
        const QRect visible = panel->geometry.adjusted(0, 0, 0, -60);
        const auto shownSwitch = [&]() -> std::optional<QRect> {
            std::optional<QRect> where;
            tree().find(title, [&](const AccessibleRef &ref) {
                if (!tree().property(ref, QStringLiteral("Description")).isEmpty())
                    return false;
                const std::optional<QRect> box = tree().extents(ref);
                if (!box || box->isEmpty() || !visible.contains(box->center()))
                    return false;
                where = box;
                return true;
            });
            return where;
        };
        std::optional<QRect> toggle = shownSwitch();
        for (int step = 0; step < 20 && !toggle; ++step) {
            input().moveTo(pageBox->center());
            input().click(DesktopInput::Button::WheelDown);
            QThread::msleep(100);
            toggle = shownSwitch();
        }
        return toggle && input().clickAt(toggle->center());
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;

    void TearDown() override
    {
        m_tree.reset();
        PrivateDesktopTest::TearDown();
    }
    OndrelProcess *m_ondrel = nullptr;
    std::optional<WindowInfo> m_notch;
};

TEST_F(OndrelLimits, TheHubFooterShowsBothProvidersAndATapRefreshes)
{
    writeRollout(42, 13);
    writeTranscript();
    ASSERT_TRUE(start());
    ASSERT_TRUE(openPanel()) << windows().describeAll().toStdString();

    QString codexLine;
    const auto codex = waitForNamed(QStringLiteral("Codex, "), &codexLine);
    ASSERT_TRUE(codex) << "no Codex line in Ondrel's accessibility tree";
    EXPECT_TRUE(codexLine.startsWith(QStringLiteral("Codex, 42 percent for the 5 hour window, 13 percent for the week")))
        << codexLine.toStdString();
    QString claudeLine;
    ASSERT_TRUE(waitForNamed(QStringLiteral("Claude has used 1500 tokens"), &claudeLine));
    saveScreenshot(QStringLiteral("footer"));

    // A new reading shows after a tap on the line, without waiting for the poll.
    writeRollout(55, 14);
    // The footer's rows are rebuilt as readings arrive, so the line found may go: find it again and tap again.
    bool refreshed = false;
    for (int attempt = 0; attempt < 5 && !refreshed; ++attempt) {
        const auto line = waitForNamed(QStringLiteral("Codex, "), nullptr, 10s);
        refreshed = line && doAction(*line, QStringLiteral("Refresh limits"))
            && waitForNamed(QStringLiteral("Codex, 55 percent"), nullptr, 5s);
    }
    EXPECT_TRUE(refreshed) << "a tap did not bring the new reading";

    // "show percent" opens the AI limits section of the settings.
    EXPECT_TRUE(pressUntil(QStringLiteral("show percent"), QStringLiteral("Ask Claude Code to connect")))
        << "the AI limits page did not open";
    saveScreenshot(QStringLiteral("ai-limits-page"));
}

TEST_F(OndrelLimits, EachThresholdIsNotifiedOnceForTheRun)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.limits.thresholdNotificationsEnabled"), QStringLiteral("-bool"),
                             QStringLiteral("true")));
    writeRollout(85, 10);
    ASSERT_TRUE(start());
    ASSERT_TRUE(openPanel());
    const auto first = desktop().waitForNotificationCall(
        [](const QJsonObject &call) { return call.value(QStringLiteral("call")).toString() == QStringLiteral("Notify"); },
        deadline);
    ASSERT_TRUE(first) << "no notification reached the server";
    EXPECT_EQ(first->value(QStringLiteral("body")).toString(), QStringLiteral("Codex 5-hour limit: 80% used"));
    EXPECT_EQ(first->value(QStringLiteral("summary")).toString(), QStringLiteral("Ondrel"));
    EXPECT_EQ(first->value(QStringLiteral("appName")).toString(), QStringLiteral("Ondrel"));
    EXPECT_TRUE(first->value(QStringLiteral("actions")).toArray().isEmpty());
    EXPECT_EQ(first->value(QStringLiteral("replacesId")).toInt(), 0);

    // Closing and reopening the hub announces nothing again.
    ASSERT_TRUE(closePanel());
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(waitForNamed(QStringLiteral("Codex, 85 percent")));
    EXPECT_EQ(limitNotifications().size(), 1);

    writeRollout(100, 10);
    const auto second = desktop().waitForNotificationCall(
        [](const QJsonObject &call) {
            return call.value(QStringLiteral("body")).toString() == QStringLiteral("Codex 5-hour limit: 100% used");
        },
        deadline);
    EXPECT_TRUE(second);
    EXPECT_EQ(limitNotifications().size(), 2);
}

TEST_F(OndrelLimits, ConnectingClaudeCodeByHandShowsPercentagesAndKeepsThePreviousStatusLine)
{
    // The person's status line before: it keeps what it is given.
    const QString previousGot = desktop().homePath() + QStringLiteral("/previous-got");
    writeClaudeSettings(QStringLiteral("cat > \"%1\"").arg(previousGot));
    writeTranscript();
    ASSERT_TRUE(start());
    ASSERT_TRUE(openAILimitsPage());
    saveScreenshot(QStringLiteral("page"));

    const QString statusline = limitsFolder() + QStringLiteral("/claude-statusline.json");
    const QString script = limitsFolder() + QStringLiteral("/statusline-hook.sh");
    const auto request = waitForNamed(QStringLiteral("Copy request"));
    ASSERT_TRUE(request);
    ASSERT_TRUE(doAction(*request, QStringLiteral("Press")));
    EXPECT_TRUE(waitForNamed(QStringLiteral("Copied")));
    EXPECT_EQ(clipboardText(), QStringLiteral("Add a status line that also appends the JSON payload to \"") + statusline
                                   + QStringLiteral("\", and keep my current status line output unchanged."));

    const auto snippetButton = waitForNamed(QStringLiteral("Copy snippet"));
    ASSERT_TRUE(snippetButton);
    ASSERT_TRUE(doAction(*snippetButton, QStringLiteral("Press")));
    QString snippet;
    for (int i = 0; i < 50 && !snippet.contains(QStringLiteral("statusLine")); ++i) {
        QThread::msleep(100);
        snippet = clipboardText();
    }
    const QJsonObject statusLine = QJsonDocument::fromJson(snippet.toUtf8()).object().value(QStringLiteral("statusLine")).toObject();
    const QString hookCommand = statusLine.value(QStringLiteral("command")).toString();
    EXPECT_EQ(hookCommand, QStringLiteral("bash \"%1\"").arg(script)) << snippet.toStdString();
    EXPECT_EQ(statusLine.value(QStringLiteral("type")).toString(), QStringLiteral("command"));

    // Claude Code runs the snippet's command with its payload.
    const qint64 resets = QDateTime::currentSecsSinceEpoch() + 3 * 3600;
    const QByteArray payload = QStringLiteral(R"({"rate_limits":{"five_hour":{"used_percentage":40,"resets_at":%1},"seven_day":{"used_percentage":7,"resets_at":%2}}})")
                                   .arg(resets)
                                   .arg(resets + 86400)
                                   .toUtf8();
    ASSERT_TRUE(runStatusLine(hookCommand, payload));
    QFile saved(statusline);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), payload);
    EXPECT_TRUE(waitForNamed(QStringLiteral("Claude, 40 percent for the 5 hour window, 7 percent for the week")))
        << "the Claude line did not turn to percentages";
    QFile previous(previousGot);
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_EQ(previous.readAll(), payload) << "the previous status line no longer gets the payload";
    previous.close();
    saveScreenshot(QStringLiteral("connected"));

    // The person pasted the snippet: the current command is now the hook. The
    // page comes into view again and rewrites the script; the hook still ends
    // at once and still feeds the previous status line.
    writeClaudeSettings(hookCommand);
    ASSERT_TRUE(closePanel());
    ASSERT_TRUE(openAILimitsPage());
    saveScreenshot(QStringLiteral("reopened"));
    EXPECT_TRUE(waitForDescription(QStringLiteral("Status"), QStringLiteral("Connected.")));
    QFile::remove(previousGot);
    EXPECT_TRUE(runStatusLine(hookCommand, payload)) << "the hook did not end";
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_EQ(previous.readAll(), payload);
}

TEST_F(OndrelLimits, LiveCodexLimitsComeFromTheInstalledCodexAndNoneIsLeftAfterQuitting)
{
    // The app-server stand-in as the person's own codex, answering a one-hour window at 99 %.
    const QString bin = desktop().homePath() + QStringLiteral("/.local/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString codex = bin + QStringLiteral("/codex");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ONDREL_E2E_FAKE_CODEX), codex));
    ASSERT_TRUE(QFile::setPermissions(codex, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    QFile behaviour(codex + QStringLiteral(".behaviour"));
    ASSERT_TRUE(behaviour.open(QIODevice::WriteOnly));
    behaviour.write("by-limit-id\n");
    behaviour.close();
    ASSERT_TRUE(start());
    ASSERT_TRUE(openAILimitsPage());
    ASSERT_TRUE(clickPageSwitch(QStringLiteral("Use live Codex limits")));
    ASSERT_TRUE(closePanel());

    // No rollout: the Codex line comes from the running codex only.
    ASSERT_TRUE(openPanel());
    QString line;
    EXPECT_TRUE(waitForNamed(QStringLiteral("Codex, 99 percent"), &line)) << "the Codex line did not turn live";
    saveScreenshot(QStringLiteral("live"));
    QFile pidFile(codex + QStringLiteral(".pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << "codex was never started";
    const qint64 started = pidFile.readAll().trimmed().toLongLong();
    ASSERT_GT(started, 0);

    ASSERT_TRUE(m_ondrel->terminate());
    ASSERT_TRUE(m_ondrel->waitForExit(deadline));
    // Gone, or at most a finished process nobody collected yet.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(started));
    const bool running = stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
    EXPECT_FALSE(running) << "the codex Ondrel started outlived it";
}

/// No notification service on the desktop's bus.
class OndrelLimitsWithoutNotifications : public OndrelLimits
{
protected:
    PrivateDesktop::Options desktopOptions() const override { return {}; }
};

TEST_F(OndrelLimitsWithoutNotifications, TheNotifySwitchStaysOffAndItsCaptionSaysWhy)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(openAILimitsPage());
    const QString title = QStringLiteral("Notify at 80% and 100%");
    const QString normal = QStringLiteral("Sends a notification when a limit reaches 80% and again at 100%.");
    EXPECT_TRUE(waitForDescription(title, normal));
    // The row is below the page's fold.
    ASSERT_TRUE(clickPageSwitch(title)) << "the switch never came into view";
    EXPECT_TRUE(waitForDescription(title, QStringLiteral("No notification service is running, or notifications "
                                                         "are turned off for Ondrel in the desktop's settings.")))
        << "the caption does not say why";
    saveScreenshot(QStringLiteral("no-notification-service"));

    // Nothing was stored on: shown again, the page asks nobody and shows the usual caption.
    ASSERT_TRUE(closePanel());
    ASSERT_TRUE(openAILimitsPage());
    EXPECT_TRUE(waitForDescription(title, normal));
}

/// The bubble as the surface: no simulated notch.
class OndrelLimitsInTheBubble : public OndrelLimits
{
protected:
    PrivateDesktop::Options desktopOptions() const override { return {}; }

    /// The text of the tray icon's tool tip once it starts with "Ondrel  " and
    /// `matches`; the pointer rests on the icon until it does.
    QString trayToolTip(const WindowInfo &icon, const std::function<bool(const QString &)> &matches,
                        std::chrono::milliseconds timeout)
    {
        QString text;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            input().moveTo(QPoint(icon.geometry.left() - 60, icon.geometry.bottom() + 60));
            QThread::msleep(200);
            input().moveTo(icon.geometry.center());
            // The tool tip is a window of its own, with the whole text as its spoken name.
            if (tree().waitFor(QStringLiteral("Ondrel  "), 3s, {}, &text) && matches(text))
                return text;
        }
        return text;
    }
};

TEST_F(OndrelLimitsInTheBubble, TheTrayToolTipCarriesTheFigureAndFollowsARolloutOnceTheMenuOpens)
{
    writeRollout(85, 10);
    m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
    ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel.isStarted()) << ondrel.failure().toStdString();
    m_ondrel = &ondrel;
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    const auto icon = windows().waitForTrayIcon([pid](const WindowInfo &w) { return w.pid == pid; }, deadline);
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();

    const QString first = trayToolTip(*icon, [](const QString &t) { return t.contains(QStringLiteral("85%")); }, deadline);
    saveScreenshot(QStringLiteral("tray-tooltip"));
    EXPECT_TRUE(first.contains(QStringLiteral("85%"))) << first.toStdString();
    EXPECT_TRUE(first.contains(u'\n')) << "no spoken label on the next line: " << first.toStdString();

    // A new rollout; opening the tray menu reads it at once, well before the 30 s poll.
    writeRollout(95, 10);
    ASSERT_TRUE(openTrayIconMenu(*icon)) << windows().describeAll().toStdString();
    input().pressChord(QStringLiteral("Escape"));
    const QString followed =
        trayToolTip(*icon, [](const QString &t) { return t.contains(QStringLiteral("95%")); }, 20s);
    EXPECT_TRUE(followed.contains(QStringLiteral("95%"))) << followed.toStdString();
    saveScreenshot(QStringLiteral("tray-tooltip-followed"));
}

} // namespace

} // namespace ferrick::e2e
