// Windows that name no process (_NET_WM_PID missing, as Tk programs and others
// leave it) are still known by their program, through the X server's record
// of each client's process: a wrong-layout word typed into such a program with
// a desktop entry is retyped, and its dock icon brings up window previews.
// The fixtures' property is removed once they show, before Ondrel starts.
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "TargetPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

// Both tests keep one order: start a program, find its window by process id, strip that id with
// forgetProcess, and only then start Ondrel. startProgram matches on the id, so it can't find a
// window that has already been stripped.
class OndrelWindowIdentity : public PrivateDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.trayHost = false;
        options.monitorSize = QSize(1280, 800);
        return options;
    }

    /// Takes away the window's _NET_WM_PID and waits until it is gone.
    bool forgetProcess(const WindowInfo &window)
    {
        // If xprop fails, the && ends the call with false at once instead of waiting out the
        // deadline.
        return runOnDesktop(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.id),
                                                      QStringLiteral("-remove"), QStringLiteral("_NET_WM_PID")})
            && windows().waitUntil(
                [&] {
                    // The list is read afresh on each try, because `window` is a copy that still
                    // holds the old pid. The window must still be listed, with pid 0, so one that
                    // has closed does not count as stripped.
                    const QList<WindowInfo> all = windows().topLevelWindows();
                    return std::any_of(all.begin(), all.end(),
                                       [&](const WindowInfo &w) { return w.id == window.id && w.pid == 0; });
                },
                deadline);
    }

    /// Starts a program on the desktop and waits for its window titled `title`.
    std::optional<WindowInfo> startProgram(const QString &program, const QStringList &arguments, const QString &title,
                                           const QString &log)
    {
        QString error;
        auto spawned = desktop().startProgram(program, arguments, log, {}, &error);
        // A gtest ASSERT can't be used in a function that returns a value, so the failure is
        // recorded here and the empty optional lets the caller stop.
        EXPECT_TRUE(spawned) << error.toStdString();
        if (!spawned)
            return std::nullopt;
        // Read before the move, which leaves `spawned` null.
        const pid_t pid = spawned->pid();
        m_programs.push_back(std::move(spawned));
        // Only a window of the spawned process itself matches; a program that hands its window to
        // another process would run into the deadline.
        return windows().waitForWindow(
            [&](const WindowInfo &w) { return w.pid == pid && w.title == title && w.isViewable; }, deadline);
    }

    // `extra` is appended after the Exec line as it is, so it must consist of whole lines, each
    // with its own newline.
    void installEntry(const QString &id, const QString &name, const QString &exec, const QString &extra = {})
    {
        QDir().mkpath(desktop().dataHome() + QStringLiteral("/applications"));
        QFile entry(desktop().dataHome() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // The three-argument arg() fills the places in one pass, so a percent sign inside `exec`
        // is not taken for another place.
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3").arg(name, exec, extra).toUtf8());
    }

    // Holds the started programs' handles beyond the helper or block that made them, until the
    // test object is destroyed.
    std::vector<std::unique_ptr<SpawnedProgram>> m_programs;
};

TEST_F(OndrelWindowIdentity, AWrongLayoutWordIsRetypedInAProgramWhoseWindowNamesNoProcess)
{
    // With "us" first, the keys typed below give Latin letters, and "ru" is the layout the word
    // was meant for.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us,ru")}));
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestAutoSwitchControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.autoswitch.enabled"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.autoswitch.typofix.enabled"), QStringLiteral("-bool"),
                             QStringLiteral("true")));
    ASSERT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
    ASSERT_TRUE(answerPermission(QStringLiteral("inputMonitoring"), true));
    // The Exec line names the same binary that is started directly below; that path is what ties
    // the running process to this entry.
    installEntry(QStringLiteral("ondrel-text-fixture"), QStringLiteral("Text fixture"),
                 QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP) + QStringLiteral(" --editor"));
    // An ASSERT inside installEntry leaves only installEntry, so the test has to stop itself here.
    ASSERT_FALSE(HasFailure());

    const auto field = startProgram(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP), {QStringLiteral("--editor")},
                                    QStringLiteral("Paste editor"), QStringLiteral("text-fixture"));
    ASSERT_TRUE(field) << windows().describeAll().toStdString();
    ASSERT_TRUE(forgetProcess(*field));

    const QString snapshot = snapshotPath(QStringLiteral("autoswitch"));
    // Without this, a snapshot left from before could satisfy the wait below before this Ondrel
    // has written its own.
    QFile::remove(snapshot);
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}});
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForLaunched(ondrel.pid())) << windows().describeAll().toStdString();
    // Typing waits until the snapshot reports the feature enabled; a word typed earlier could go
    // by unnoticed.
    ASSERT_TRUE(waitForJsonObject(snapshot, [](const QJsonObject &s) { return s.value("enabled").toBool(); }, deadline));

    input().clickAt(field->geometry.center());
    ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*field); }, deadline));
    // On the Russian layout the keys g h b d t n are п р и в е т. The trailing space ends the
    // word, and the keys are 40 ms apart.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"),
                             {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                              QStringLiteral("ghbdtn ")}));
    // The fixture's output is compared as a whole line, so the space typed after the word must
    // survive the retyping too.
    EXPECT_TRUE(waitForLineInFile(desktop().logsPath() + QStringLiteral("/text-fixture.out"),
                                  [](const QString &line) { return line == QStringLiteral("text привет "); }, deadline))
        << "the word stayed as typed: the program was taken for one without an identity";
}

TEST_F(OndrelWindowIdentity, TheDockIconOfAProgramWhoseWindowsNameNoProcessShowsPreviews)
{
    // Without plank the test is skipped, unless the private desktop is required, in which case it
    // fails so that the gap is noticed.
    if (QStandardPaths::findExecutable(QStringLiteral("plank")).isEmpty()) {
        if (PrivateDesktop::isRequired())
            FAIL() << "plank is not installed";
        GTEST_SKIP() << "plank is not installed";
    }
    // The fixture under its entry's own name, so the dock matches its windows to the entry.
    const QString program = QDir(desktop().rootPath()).filePath(QStringLiteral("dockfixture"));
    // QFile::copy does not overwrite, so an existing file of that name fails the test here.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ONDREL_E2E_FIXTURE_APP), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    installEntry(QStringLiteral("org.example.DockFixture"), QStringLiteral("Dock Fixture"),
                 program + QStringLiteral(" --two-windows"),
                 QStringLiteral("Icon=utilities-terminal\nStartupWMClass=DesktopFixtureApp\n"));
    ASSERT_FALSE(HasFailure());
    // Programs that the session bus starts on demand take their environment from the bus, so it is
    // given this desktop's display and directories.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("dbus-update-activation-environment"),
                             {QStringLiteral("DISPLAY"), QStringLiteral("HOME"), QStringLiteral("XDG_DATA_HOME"),
                              QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_CACHE_HOME"),
                              QStringLiteral("XDG_RUNTIME_DIR")}));
    QString error;
    // The memory backend keeps the dock's settings inside its own process, so no stored dock
    // settings are read or changed.
    auto dock = desktop().startProgram(QStringLiteral("plank"), {}, QStringLiteral("plank"),
                                       {{QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory")}}, &error);
    ASSERT_TRUE(dock) << error.toStdString();
    m_programs.push_back(std::move(dock));

    const auto red = startProgram(program, {QStringLiteral("--two-windows")}, QStringLiteral("Red document"),
                                  QStringLiteral("dockfixture"));
    ASSERT_TRUE(red) << windows().describeAll().toStdString();
    // The second window belongs to the same process, so it too must be found before either window
    // loses its pid.
    const auto blue = windows().waitForWindow(
        [&](const WindowInfo &w) { return w.pid == red->pid && w.title == QStringLiteral("Blue document") && w.isViewable; },
        deadline);
    ASSERT_TRUE(blue);
    std::optional<QRect> icon;
    // The assignment inside the condition keeps the rectangle for the pointer move below. Waiting
    // for it before forgetProcess means the dock has placed the windows' button while they still
    // name their process.
    ASSERT_TRUE(windows().waitUntil([&] { return (icon = windows().iconGeometry(blue->id)).has_value(); }, deadline))
        << "the dock shows no button for the fixture";
    ASSERT_TRUE(forgetProcess(*red));
    ASSERT_TRUE(forgetProcess(*blue));

    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestDockControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.dockpreview.enabled"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
    ASSERT_TRUE(answerPermission(QStringLiteral("screenRecording"), true));
    const QString snapshot = snapshotPath(QStringLiteral("dock"));
    QFile::remove(snapshot);
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}});
    ASSERT_TRUE(ondrel.isStarted());
    // Any JSON object will do: its appearance shows that Ondrel has begun to report on the dock.
    ASSERT_TRUE(waitForJsonObject(snapshot, [](const QJsonObject &) { return true; }, deadline))
        << ondrel.standardError().toStdString();

    // Only the pointer moves; there is no click, so the previews must come from hovering.
    ASSERT_TRUE(input().moveTo(icon->center()));
    const QString panelTitle = QStringLiteral("Ondrel window previews");
    const auto panel = windows().waitForWindow(
        [&](const WindowInfo &w) { return w.title == panelTitle && w.isViewable; }, deadline);
    // Taken before the assertion, so a run without a panel still leaves a picture.
    saveScreenshot(QStringLiteral("previews"));
    ASSERT_TRUE(panel) << "no previews for a program whose windows name no process";
    // Both windows: two cells (a card 328 wide, within the shadow's 20-point margin on each side).
    EXPECT_EQ(panel->geometry.width(), 328 + 2 * 20);
}

} // namespace
} // namespace ferrick::e2e
