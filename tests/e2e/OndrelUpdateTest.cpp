// Updating the running Ondrel from a loopback HTTPS feed, with a certificate
// and a signing key the test makes: through the updater's test channel (no
// window; each step in the snapshot file) and as a person does it (the tray
// menu's "Check for Updates…", the update window, "Install and Relaunch").
// Ondrel runs from a copy of the build's application folder, which the update
// replaces; the new build is the same program with a higher build number.
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"

#include "support/UpdateTestFeed.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {
namespace {

constexpr auto deadline = 60s;

bool run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// Sets a string value of a property list in place (the key's next <string>).
bool setPlistString(const QString &plistPath, const QString &key, const QString &value)
{
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QString keyTag = QStringLiteral("<key>%1</key>").arg(key);
    const qsizetype at = text.indexOf(keyTag);
    if (at < 0)
        return false;
    const qsizetype open = text.indexOf(QStringLiteral("<string>"), at);
    const qsizetype close = text.indexOf(QStringLiteral("</string>"), open);
    if (open < 0 || close < 0)
        return false;
    text.replace(open + 8, close - open - 8, value.toHtmlEscaped());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) > 0;
}

QString plistString(const QString &plistPath, const QString &key)
{
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype at = text.indexOf(QStringLiteral("<key>%1</key>").arg(key));
    const qsizetype open = text.indexOf(QStringLiteral("<string>"), at);
    const qsizetype close = text.indexOf(QStringLiteral("</string>"), open);
    return at < 0 || open < 0 || close < 0 ? QString() : text.mid(open + 8, close - open - 8);
}

class OndrelUpdate : public PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        QFile::remove(snapshotPath(QStringLiteral("updater")));
        m_keys = update::testsupport::UpdateTestKeys::make();
        QString key;
        ASSERT_TRUE(update::testsupport::makeLoopbackCertificate(desktop().rootPath(), &m_caFile, &key));
        m_server = std::make_unique<update::testsupport::UpdateTestServer>(m_caFile, key);
        ASSERT_TRUE(m_server->isRunning());

        // The installed copy, trusting the test's key and feed.
        const QString applications = desktop().rootPath() + QStringLiteral("/Applications");
        m_bundle = applications + QStringLiteral("/Ondrel.app");
        ASSERT_TRUE(QDir().mkpath(applications));
        ASSERT_TRUE(run(QStringLiteral("cp"), {QStringLiteral("-a"), OndrelProcess::applicationFolder(), m_bundle}));
        const QString info = m_bundle + QStringLiteral("/Contents/Info.plist");
        m_currentVersion = plistString(info, QStringLiteral("CFBundleVersion"));
        ASSERT_FALSE(m_currentVersion.isEmpty());
        ASSERT_TRUE(setPlistString(info, QStringLiteral("SUPublicEDKey"), m_keys.publicKeyBase64()));
        ASSERT_TRUE(setPlistString(info, QStringLiteral("SUFeedURL"), m_server->url(QStringLiteral("/appcast.xml"))));

        // The new build: the same folder one build number higher, as a tar archive.
        const QString staging = desktop().rootPath() + QStringLiteral("/new");
        ASSERT_TRUE(QDir().mkpath(staging));
        ASSERT_TRUE(run(QStringLiteral("cp"), {QStringLiteral("-a"), m_bundle, staging + QStringLiteral("/Ondrel.app")}));
        m_newVersion = QString::number(m_currentVersion.toInt() + 1);
        const QString newInfo = staging + QStringLiteral("/Ondrel.app/Contents/Info.plist");
        ASSERT_TRUE(setPlistString(newInfo, QStringLiteral("CFBundleVersion"), m_newVersion));
        ASSERT_TRUE(setPlistString(newInfo, QStringLiteral("CFBundleShortVersionString"), QStringLiteral("9.9.9")));
        const QString archivePath = desktop().rootPath() + QStringLiteral("/Ondrel.tar");
        ASSERT_TRUE(run(QStringLiteral("tar"), {QStringLiteral("-C"), staging, QStringLiteral("-cf"), archivePath,
                                                QStringLiteral("Ondrel.app")}));
        QFile archive(archivePath);
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        const QByteArray bytes = archive.readAll();
        m_server->setFile(QStringLiteral("/Ondrel.tar"), bytes);
        m_server->setFile(QStringLiteral("/appcast.xml"),
                          update::testsupport::appcast({{m_newVersion, QStringLiteral("9.9.9"),
                                                     m_server->url(QStringLiteral("/Ondrel.tar")), bytes.size(),
                                                     m_keys.sign(bytes), QStringLiteral("Everything is faster now.")}}));
    }

    OndrelProcess::Options options() const
    {
        OndrelProcess::Options result;
        result.executable = m_bundle + QStringLiteral("/Contents/MacOS/Ondrel");
        result.environment = {{QStringLiteral("ONDREL_TEST_UPDATE_CA_FILE"), m_caFile}};
        return result;
    }

    QString installedVersion() const
    {
        return plistString(m_bundle + QStringLiteral("/Contents/Info.plist"), QStringLiteral("CFBundleVersion"));
    }

    /// Waits for an Ondrel from the updated folder other than `oldPid` to show its tray icon.
    std::optional<WindowInfo> waitForRelaunchedIcon(pid_t oldPid)
    {
        return windows().waitForTrayIcon(
            [&](const WindowInfo &w) {
                if (w.pid <= 0 || w.pid == oldPid)
                    return false;
                const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(w.pid));
                return exe.startsWith(m_bundle);
            },
            deadline);
    }

    /// Writes the arming keys into the desktop's defaults file before Ondrel starts.
    void armTestChannel()
    {
        const QJsonObject defaults{
            {QStringLiteral("FKTestUpdaterControl"), QJsonObject{{QStringLiteral("bool"), true}}},
            {QStringLiteral("FKTestUpdaterArmedAt"),
             QJsonObject{{QStringLiteral("double"), double(QDateTime::currentSecsSinceEpoch())}}},
            {QStringLiteral("FKTestUpdaterFeedURL"),
             QJsonObject{{QStringLiteral("string"), m_server->url(QStringLiteral("/appcast.xml"))}}}};
        ASSERT_TRUE(desktop().storeDefaults(defaults));
    }

    QJsonObject readSnapshot() const { return readJsonObject(snapshotPath(QStringLiteral("updater"))); }

    bool waitForSnapshot(const std::function<bool(const QJsonObject &)> &matches)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (matches(readSnapshot()))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    update::testsupport::UpdateTestKeys m_keys;
    QString m_caFile;
    std::unique_ptr<update::testsupport::UpdateTestServer> m_server;
    QString m_bundle;
    QString m_currentVersion;
    QString m_newVersion;
};

TEST_F(OndrelUpdate, TheTestChannelInstallsASignedBuildAndRelaunchesIntoIt)
{
    armTestChannel();
    OndrelProcess &ondrel = startOndrel(options());
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("state").toString() == "armed"; }))
        << ondrel.standardError().toStdString();

    QProcessEnvironment environment = desktop().environment();
    ASSERT_TRUE(run(QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                     QStringLiteral("/app/ferrick/DistributedNotifications"),
                     QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                     QStringLiteral("string:app.ferrick.test.updater.command"),
                     QStringLiteral("dict:string:string:cmd,check")},
                    environment));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("state").toString() == "installing"; }))
        << QJsonDocument(readSnapshot()).toJson().toStdString() << ondrel.standardError().toStdString();
    EXPECT_EQ(readSnapshot().value("foundVersion").toString(), QStringLiteral("9.9.9"));
    // The folders are exchanged off the main thread; the old Ondrel quits once they are.
    ASSERT_TRUE(ondrel.waitForExit(deadline)) << "the old Ondrel did not quit for the relaunch";
    EXPECT_EQ(installedVersion(), m_newVersion);
    const auto icon = waitForRelaunchedIcon(ondrel.pid());
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("relaunched"));
}

TEST_F(OndrelUpdate, APersonChecksFromTheTrayMenuInstallsAndRelaunches)
{
    OndrelProcess &ondrel = startOndrel(options());
    ASSERT_TRUE(ondrel.isStarted());
    // The icon shows before the launch ends; a click on it sooner may open nothing.
    ASSERT_TRUE(waitForLaunched(ondrel.pid())) << windows().describeAll().toStdString();
    const auto icon = windows().waitForTrayIcon([&](const WindowInfo &w) { return w.pid == ondrel.pid(); }, deadline);
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();
    const auto menu = openTrayIconMenu(*icon);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("menu"));
    // From the bottom: Quit Ondrel, "Check for Updates Automatically", "Check for Updates…".
    ASSERT_TRUE(input().pressChord(QStringLiteral("Up")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Up")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Up")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));

    const auto isUpdateWindow = [&](const WindowInfo &w) {
        return w.pid == ondrel.pid() && w.isViewable && w.title == QStringLiteral("Software Update");
    };
    const auto window = windows().waitForWindow(isUpdateWindow, deadline);
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    // The window shows the checking state first, then what it found.
    std::this_thread::sleep_for(2s);
    saveScreenshot(QStringLiteral("found"));
    const auto found = windows().waitForWindow(isUpdateWindow, deadline);
    ASSERT_TRUE(found);
    // The primary button is the last one, at the bottom right.
    const QPoint primary(found->geometry.right() - 20 - 30, found->geometry.bottom() - 16 - 12);
    ASSERT_TRUE(input().clickAt(primary));
    // Download, verify, unpack: the window asks to install and relaunch once
    // the unpacked folder is staged and the downloaded archive is gone.
    const QDir applications(desktop().rootPath() + QStringLiteral("/Applications"));
    const QDir cache(desktop().cacheHome() + QStringLiteral("/Ferrick/Updates"));
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(500ms);
        const QStringList staged =
            applications.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".update-"));
        ready = staged.size() == 1
            && QFileInfo::exists(applications.filePath(staged.first()) + QStringLiteral("/Ondrel.app/Contents/Info.plist"))
            && cache.entryList(QDir::Files).filter(QStringLiteral(".download")).isEmpty();
    }
    ASSERT_TRUE(ready) << ondrel.standardError().toStdString();
    std::this_thread::sleep_for(1s);
    saveScreenshot(QStringLiteral("ready"));
    const auto readyWindow = windows().waitForWindow(isUpdateWindow, deadline);
    ASSERT_TRUE(readyWindow);
    ASSERT_TRUE(input().clickAt(QPoint(readyWindow->geometry.right() - 20 - 30, readyWindow->geometry.bottom() - 16 - 12)));
    ASSERT_TRUE(ondrel.waitForExit(deadline)) << ondrel.standardError().toStdString();
    EXPECT_EQ(installedVersion(), m_newVersion);
    const auto relaunched = waitForRelaunchedIcon(ondrel.pid());
    ASSERT_TRUE(relaunched) << windows().describeAll().toStdString();
}

TEST_F(OndrelUpdate, AScheduledCheckLeavesTheUpdateWaitingOnTheGeneralPage)
{
    // Automatic checks on and the last one two days ago: the schedule checks
    // once launching is over (a minute in; this test build waits 10 s) and,
    // Ondrel being in the background, leaves what it found waiting instead of
    // opening a window.
    const double twoDaysAgo = double(QDateTime::currentSecsSinceEpoch() - 2 * 86400);
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.update.automaticChecks"), QStringLiteral("-bool"),
                             QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.update.lastCheckTime"), QStringLiteral("-float"),
                             QString::number(twoDaysAgo, 'f', 0)));
    OndrelProcess::Options options = this->options();
    options.arguments = {QStringLiteral("--gate-no-banner")};
    options.environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
    options.environment.insert(QStringLiteral("ONDREL_TEST_UPDATE_LAUNCH_GRACE"), QStringLiteral("10"));
    const auto startedAt = std::chrono::steady_clock::now();
    OndrelProcess &ondrel = startOndrel(options);
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();

    const auto lastCheck = [&] {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return 0.0;
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("ferrick.update.lastCheckTime"))
            .toObject()
            .value(QStringLiteral("double"))
            .toDouble();
    };
    ASSERT_TRUE(windows().waitUntil([&] { return lastCheck() > twoDaysAgo + 86400; }, 120s))
        << "no scheduled check" << ondrel.standardError().toStdString();
    EXPECT_GE(std::chrono::steady_clock::now() - startedAt, 10s) << "checked before the launch grace";
    // The feed is read after the check is recorded; a window would follow its answer.
    ASSERT_TRUE(windows().waitUntil([&] { return m_server->requestCount(QStringLiteral("/appcast.xml")) > 0; }, deadline))
        << "the scheduled check read no feed";
    EXPECT_FALSE(windows().waitForWindow(
        [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == QStringLiteral("Software Update"); },
        2s))
        << "the scheduled check opened a window";

    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch);
    input().clickAt(notch->geometry.center());
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    std::this_thread::sleep_for(1s);
    const std::optional<QRect> area = openSettingsPage(windows(), input(), *panel, deadline);
    ASSERT_TRUE(area) << "the gear did not open the settings page";
    std::this_thread::sleep_for(500ms);
    saveScreenshot(QStringLiteral("general"));
    // "Show update…" is the first row's button, at the page's right edge.
    ASSERT_TRUE(input().clickAt(QPoint(area->right() - 86, area->top() + 150)));
    const auto window = windows().waitForWindow(
        [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == QStringLiteral("Software Update"); },
        deadline);
    std::this_thread::sleep_for(1s);
    saveScreenshot(QStringLiteral("update-window"));
    ASSERT_TRUE(window) << "Show update did not open the update window" << windows().describeAll().toStdString();
}

} // namespace
} // namespace ferrick::e2e
