// The harness itself, against a small Qt fixture program: what it reports about
// windows, input, pixels, monitors and the tray host must be what is on screen,
// or the Ondrel cases built on it prove nothing.
#include "FileWait.h"
#include "TargetPaths.h"
#include "PrivateDesktopTest.h"

#include "Platform/NotificationServerCenter.h"
#include "Platform/QtMainQueue.h"
#include "Platform/dbus/DBusNotificationServer.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

// Upper limit for the waits in these cases. A condition that comes true ends runUntil() early, so
// there only a failing case spends the full time.
constexpr auto deadline = 30s;

// The macro must expand to a string literal, because QStringLiteral builds its data at compile
// time; the fixture's path is therefore fixed when the test is built.
QString fixtureProgram()
{
    return QStringLiteral(ONDREL_E2E_FIXTURE_APP);
}

bool processExists(pid_t pid)
{
    // Signal 0 delivers nothing and only checks that the process can be signalled. An error other
    // than ESRCH, such as EPERM, still means the process exists. A zombie counts as existing too,
    // so a false result means the process has ended and has also been reaped.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

class PrivateDesktopHarness : public PrivateDesktopTest
{
protected:
    // Returns null after recording a failure, since gtest's ASSERT macros cannot be used in a
    // function that returns a value. Callers therefore assert on the result before using it. The
    // log name "fixture" is what fixtureOutput() relies on.
    std::unique_ptr<SpawnedProgram> startFixture(const QStringList &arguments)
    {
        QString error;
        auto program = desktop().startProgram(fixtureProgram(), arguments, QStringLiteral("fixture"), {}, &error);
        EXPECT_TRUE(program) << error.toStdString();
        return program;
    }

    QString fixtureOutput() { return desktop().logsPath() + QStringLiteral("/fixture.out"); }
};

TEST_F(PrivateDesktopHarness, KeepsEveryFolderAndTheBusPrivate)
{
    const QProcessEnvironment environment = desktop().environment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "ONDREL_DATA_DIR", "TMPDIR"}) {
        const QString value = environment.value(QString::fromLatin1(name));
        // The slash after the root matters: without it a sibling folder such as "/tmp/ab" would
        // pass for a root of "/tmp/a".
        EXPECT_TRUE(value.startsWith(desktop().rootPath() + QLatin1Char('/'))) << name << "=" << value.toStdString();
        EXPECT_TRUE(QFileInfo(value).isDir()) << name;
    }
    struct stat runtime {};
    // Asserted rather than expected, because the mode checked next means nothing if stat() failed.
    ASSERT_EQ(::stat(QFile::encodeName(desktop().runtimeDirectory()).constData(), &runtime), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions to compare with
    // owner-only access.
    EXPECT_EQ(runtime.st_mode & 0777, 0700u);
    EXPECT_EQ(environment.value(QStringLiteral("DISPLAY")).toStdString(), desktop().displayName().toStdString());
    // The daemon adds its ",guid=…" to the address it listens on.
    const QString bus = environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // The comma ends the path, so a socket with a longer name, such as "bus2", would not match.
    EXPECT_TRUE(bus.startsWith(QStringLiteral("unix:path=%1/bus,").arg(desktop().runtimeDirectory())))
        << bus.toStdString();
    EXPECT_TRUE(windows().trayOwner().has_value());
}

TEST_F(PrivateDesktopHarness, SeesAWindowWhereItIsAndGivesItClicksKeysAndPixels)
{
    auto fixture = startFixture({QStringLiteral("--window")});
    ASSERT_TRUE(fixture);
    // Matching the process id as well as the title keeps a window of another program from being
    // taken for the fixture's.
    const auto window = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == fixture->pid() && w.isViewable && w.title == QLatin1String("Fixture window");
        },
        deadline);
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    EXPECT_EQ(window->geometry.size(), QSize(300, 200));
    EXPECT_EQ(window->className, QStringLiteral("DesktopFixtureApp"));
    EXPECT_TRUE(window->isManaged);
    EXPECT_FALSE(window->isFrameless()) << "openbox decorates an ordinary window";

    // The fixture prints the position it was clicked at, so "clicked 30 40" shows that the
    // geometry's origin is the window's content in root coordinates. An origin that included
    // openbox's frame would shift both numbers.
    ASSERT_TRUE(input().clickAt(window->geometry.topLeft() + QPoint(30, 40)));
    EXPECT_TRUE(waitForLineInFile(fixtureOutput(), QRegularExpression(QStringLiteral("^clicked 30 40$")), deadline));
    // The click gives it focus (openbox focuses on click); keys reach it from then on.
    ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*window); }, deadline));
    // The capital A in the fixture's output shows that Shift was held while the key went down, not
    // merely that some key arrived.
    ASSERT_TRUE(input().pressChord(QStringLiteral("shift+a")));
    EXPECT_TRUE(waitForLineInFile(fixtureOutput(), QRegularExpression(QStringLiteral("^key A$")), deadline));

    // The compositor paints asynchronously: wait for the colour, not a while.
    const QPoint inside = window->geometry.center();
    // One pixel at the centre stays clear of the frame. qRgb() sets alpha to 255, so the grabbed
    // pixel must equal 0xffff00ff in all four channels.
    EXPECT_TRUE(windows().waitUntil(
        [&] { return windows().grab(QRect(inside, QSize(1, 1))).pixel(0, 0) == qRgb(255, 0, 255); }, deadline));
    const QString path = saveScreenshot(QStringLiteral("fixture-window"));
    // QFileInfo reports size 0 for a file that does not exist, so this catches a missing
    // screenshot as well as an empty one.
    EXPECT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
}

TEST_F(PrivateDesktopHarness, OpensATrayIconMenuAndChoosesItsItems)
{
    auto fixture = startFixture({QStringLiteral("--tray")});
    ASSERT_TRUE(fixture);
    ASSERT_TRUE(waitForLineInFile(fixtureOutput(), QRegularExpression(QStringLiteral("^tray available$")), deadline));
    const auto icon = windows().waitForTrayIcon(
        [&](const WindowInfo &w) { return w.pid == fixture->pid() && w.isViewable; }, deadline);
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();
    // A bound rather than an exact size: it tells a docked icon from an ordinary window of the
    // same process.
    EXPECT_LE(icon->geometry.width(), 64);

    // Two items of equal height: the first in the upper half, the second below.
    auto menu = openTrayIconMenu(*icon);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("tray-menu"));
    // With a menu 60 pixels high, a quarter is 15, inside the first item (0 to 29); three
    // quarters, used for the second item below, is 45, inside 30 to 59.
    ASSERT_TRUE(input().clickAt(QPoint(menu->geometry.center().x(), menu->geometry.top() + menu->geometry.height() / 4)));
    EXPECT_TRUE(waitForLineInFile(fixtureOutput(), QRegularExpression(QStringLiteral("^hello$")), deadline));

    // Choosing an item closes the menu, so it is opened again and its geometry read afresh for the
    // second click.
    menu = openTrayIconMenu(*icon);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(input().clickAt(
        QPoint(menu->geometry.center().x(), menu->geometry.top() + menu->geometry.height() * 3 / 4)));
    // The second item makes the fixture quit by itself; the status then tells a normal exit with
    // code 0 from an end by signal.
    ASSERT_TRUE(fixture->waitForExit(deadline));
    EXPECT_EQ(fixture->exitStatus(), (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}));
}

TEST_F(PrivateDesktopHarness, EndsItsProgramsAndWhatTheyLeftBehindByProcessId)
{
    // A shell that leaves an orphan behind, as Ondrel leaves its watchdog.
    QString error;
    // The shell puts sleep in the background, prints its process id and exits. Ten minutes is far
    // longer than the waits here, so sleep cannot end by itself and make the check pass.
    auto parent = desktop().startProgram(QStringLiteral("sh"),
                                         {QStringLiteral("-c"), QStringLiteral("sleep 600 & echo $!")},
                                         QStringLiteral("orphan"), {}, &error);
    ASSERT_TRUE(parent) << error.toStdString();
    const auto orphan = waitForLineInFile(desktop().logsPath() + QStringLiteral("/orphan.out"),
                                          QRegularExpression(QStringLiteral("^\\d+$")), deadline);
    ASSERT_TRUE(orphan);
    // Only once the shell is gone is sleep an orphan, handed to the test process as the nearest
    // subreaper.
    ASSERT_TRUE(parent->waitForExit(deadline));
    const pid_t orphanPid = orphan->toInt();
    // Without this check, an orphan that had already died would make the later expectation pass
    // for nothing.
    ASSERT_TRUE(processExists(orphanPid));
    // Copied before the desktop ends, as the ids are needed afterwards.
    QList<pid_t> parts = desktop().processIds();
    ASSERT_GE(parts.size(), 5); // bus, Xvfb, openbox, xcompmgr, trayer

    endDesktop();
    EXPECT_FALSE(processExists(orphanPid));
    for (const pid_t pid : parts)
        EXPECT_FALSE(processExists(pid)) << pid;
}

class PrivateDesktopWithTwoMonitors : public PrivateDesktopHarness
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.secondMonitor = true;
        options.trayHost = false;
        return options;
    }
};

TEST_F(PrivateDesktopWithTwoMonitors, QtSeesTwoScreensAndNoTrayHostExists)
{
    // The default monitor size is used twice, so the second monitor starts at x = 1920 on a screen
    // 3840 wide.
    EXPECT_EQ(windows().monitors(), (QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}));
    EXPECT_FALSE(windows().trayOwner().has_value());

    auto fixture = startFixture({});
    ASSERT_TRUE(fixture);
    const QString output = fixtureOutput();
    // The monitor's name is left open; the position and size are what must match.
    EXPECT_TRUE(waitForLineInFile(output, QRegularExpression(QStringLiteral("^screen \\S+ 0 0 1920 1080$")), deadline));
    EXPECT_TRUE(waitForLineInFile(output, QRegularExpression(QStringLiteral("^screen \\S+ 1920 0 1920 1080$")), deadline))
        << readFileLines(output).join(QLatin1Char('\n')).toStdString();
}

class PrivateDesktopWithNotificationServer : public PrivateDesktopHarness
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.notificationServer = true;
        options.trayHost = false;
        return options;
    }
};

struct RecordingDelegate final : platform::UserNotificationCenterDelegate {
    QList<platform::UserNotificationResponse> responses;
    void didReceive(const platform::UserNotificationResponse &response) override { responses.append(response); }
};

/// Runs this thread's event loop until `condition` holds or the deadline passes.
bool runUntil(const std::function<bool()> &condition)
{
    const QDeadlineTimer timer(deadline);
    // The condition is tested before the first wait, so one that already holds returns without
    // running the event loop.
    while (!condition() && !timer.hasExpired()) {
        // Running the loop in slices of 10 ms lets D-Bus messages and queued work reach this
        // thread between checks; a plain sleep would hold them back.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Checked once more, so an event handled in the last slice still counts.
    return condition();
}

TEST_F(PrivateDesktopWithNotificationServer, RecordsWhatIsPostedAndAnswersAsThePerson)
{
    using namespace platform;
    // A program on the desktop's bus posts through the notification centre, as
    // Ondrel's features do.
    const QString connectionName = QStringLiteral("ondrel-e2e-harness-notifications");
    const QString category = QStringLiteral("app.ferrick.e2e.question");
    const QString yes = QStringLiteral("app.ferrick.e2e.yes");
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        // The queue is declared before the centre that uses it and so is destroyed after it. The
        // block ends both before the bus connection is closed by name.
        QtMainQueue queue;
        NotificationServerCenter center(
            std::make_unique<DBusNotificationServer>(QDBusConnection::connectToBus(desktop().busAddress(), connectionName)),
            queue, {QStringLiteral("Ondrel"), QStringLiteral("app.ferrick.Ondrel")});
        center.setDelegate(delegate);
        // The request below names this category, which is how its notification gets the Yes
        // button.
        center.setCategories({{category, {{yes, QStringLiteral("Yes")}}, false}});
        UserNotificationRequest request;
        request.identifier = QStringLiteral("question.1");
        request.content = {QStringLiteral("Harness"), QStringLiteral("Shall we?"), category, {}, {}};
        center.add(request);

        const auto call = desktop().waitForNotificationCall(
            [](const QJsonObject &c) { return c.value(QStringLiteral("summary")).toString() == QLatin1String("Harness"); },
            deadline);
        ASSERT_TRUE(call) << "recorded: " << desktop().notificationCalls().size();
        EXPECT_EQ(call->value(QStringLiteral("appName")).toString(), QStringLiteral("Ondrel"));
        // Keys and labels alternate. The category supplied only the Yes pair; the "default" pair
        // for a click on the notification itself is added on the way to the server.
        EXPECT_EQ(call->value(QStringLiteral("actions")).toArray(),
                  QJsonArray({QStringLiteral("default"), QStringLiteral("Open"), yes, QStringLiteral("Yes")}));
        // The server may have recorded the call before the centre has handled its reply. Answering
        // waits until the centre links the request to a server notification, so that the answer
        // can be matched to it.
        ASSERT_TRUE(runUntil([&] { return center.serverNotification(request.identifier).has_value(); }));

        ASSERT_TRUE(desktop().answerNotification(quint32(call->value(QStringLiteral("id")).toInteger()), yes));
        ASSERT_TRUE(runUntil([&] { return !delegate->responses.isEmpty(); }));
        // The response must carry the identifier the request was posted with, not the number the
        // server gave it.
        EXPECT_EQ(delegate->responses.first().notification.identifier, request.identifier);
        EXPECT_EQ(delegate->responses.first().actionIdentifier, yes);
        // The server closed it after the answer.
        EXPECT_TRUE(runUntil([&] { return !center.serverNotification(request.identifier).has_value(); }));
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

} // namespace

} // namespace ferrick::e2e
