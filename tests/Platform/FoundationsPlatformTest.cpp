/*
 * Runs the URL opener, the Bluetooth sender and the two GSettings readers against real child
 * processes, with small shell scripts in a temporary folder in place of the desktop's tools.
 * Scripts and tests talk through files in that folder: a script writes down its arguments or its
 * runs, and a test creates or extends files to choose what a script answers. What arrives later
 * comes through the Qt event loop, so tests poll with waitUntil instead of blocking.
 */
#include "TargetPaths.h"

#include "Platform/ChildProcess.h"
#include "Platform/ChildProcessLauncher.h"
#include "Platform/fake/FakeUrlOpener.h"
#include "Platform/QtMainQueue.h"
#include "Platform/gnome/BluetoothSendtoSender.h"
#include "Platform/gnome/GSettingsAccessibilityDisplayOptions.h"
#include "Platform/gnome/GSettingsApplicationNotificationSwitch.h"
#include "Platform/xdg/XdgUrlOpener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ferrick::platform;

namespace {

/// Runs the event loop until `done` holds or a generous deadline passes.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline in each round, so something that came true
    // during the last round still counts, and one that already holds returns without handling an
    // event.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Writes an executable /bin/sh script and returns its path. A subfolder in the name must already
// exist, and the temporary folder must outlive each run of the script.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    // Closed before it is run: Linux refuses to execute a file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Creates the file if there is none. A failed open is recorded as a failure but returns only from
// here, so the calling test runs on.
void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

} // namespace

TEST(XdgUrlOpenerTest, PassesTheURLAsOneArgumentWithoutAShell)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args"));
    // The script writes its argument count and first argument to a .tmp file, then renames it. The
    // result thus appears in one step, and a test that waits for the file to exist cannot read
    // half of it.
    const QString script = writeScript(dir, QStringLiteral("opener"),
                                       "printf '%s\\n' \"$#\" \"$1\" > \"" + QFile::encodeName(out) + ".tmp\"\n"
                                       "mv \"" + QFile::encodeName(out) + ".tmp\" \"" + QFile::encodeName(out) + "\"\n");
    XdgUrlOpener opener(script);
    // Decoded, this holds what a shell would act on: a semicolon, a $(...) and backquotes. The
    // script has to receive it still encoded.
    const QUrl url(QStringLiteral("mailto:help@ferrick.app?subject=a%20b%3B%24(touch%20x)&body=%60id%60"));
    ASSERT_TRUE(opener.open(url));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "1\n" + url.toEncoded() + "\n");
}

TEST(XdgUrlOpenerTest, RefusesURLsWithoutSchemeAndReportsMissingOpener)
{
    XdgUrlOpener opener(QStringLiteral("/nonexistent/ondrel-opener"));
    EXPECT_FALSE(opener.open(QUrl(QStringLiteral("https://ferrick.app"))));
    XdgUrlOpener real;
    // This parses as a relative reference without a scheme; handed on, it could be taken for an
    // option.
    EXPECT_FALSE(real.open(QUrl(QStringLiteral("-n"))));
    EXPECT_FALSE(real.open(QUrl()));

    FakeUrlOpener fake;
    EXPECT_TRUE(fake.open(QUrl(QStringLiteral("mailto:a@b.c"))));
    EXPECT_FALSE(fake.open(QUrl(QStringLiteral("relative/path"))));
    EXPECT_EQ(fake.opened(), QList<QUrl>{QUrl(QStringLiteral("mailto:a@b.c"))});
}

TEST(BluetoothSendtoSenderTest, HandsTheSenderTheAbsolutePathAndWithoutOneStartsNothing)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    BluetoothSendtoSender none({bin});
    EXPECT_TRUE(none.program().isEmpty());
    EXPECT_FALSE(none.send(QStringLiteral("/tmp/a file.txt")));

    writeScript(dir, QStringLiteral("bin/bluetooth-sendto"),
                "printf '%s\\n' \"$#\" \"$1\" > \"" + QFile::encodeName(out) + ".tmp\"\n"
                "mv \"" + QFile::encodeName(out) + ".tmp\" \"" + QFile::encodeName(out) + "\"\n");
    BluetoothSendtoSender sender({bin});
    // One argument, no shell: a name with spaces, quotes and a command in it arrives as it is.
    ASSERT_TRUE(sender.send(dir.filePath(QStringLiteral("--device=evil; $(touch x).txt"))));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Being an absolute path, the argument starts with a slash, which keeps a file name that
    // begins with dashes from being read as an option.
    EXPECT_EQ(file.readAll(), "1\n" + QFile::encodeName(dir.path()) + "/--device=evil; $(touch x).txt\n");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
}

// Gives each test its own fake gsettings, steered by two files: start holds the answer to get,
// events the lines that monitor reports. The key is enable-animations, so false there means
// reduced motion is on.
class GSettingsAccessibilityDisplayOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        events = dir.filePath(QStringLiteral("events"));
        start = dir.filePath(QStringLiteral("start"));
        QFile(events).open(QIODevice::WriteOnly);
        // Another schema or key ends with 1, as does get without a start file. The monitor prints
        // from the first line on, so a line appended before tail is up is still reported. exec
        // makes tail the helper process itself, with no shell in between.
        script = writeScript(dir, QStringLiteral("gsettings"),
                             "dir=$(dirname \"$0\")\n"
                             "[ \"$2 $3\" = 'org.gnome.desktop.interface enable-animations' ] || exit 1\n"
                             "case \"$1\" in\n"
                             "  get) [ -f \"$dir/start\" ] || exit 1; cat \"$dir/start\" ;;\n"
                             "  monitor) exec tail -n +1 -F \"$dir/events\" 2>/dev/null ;;\n"
                             "  *) exit 1 ;;\n"
                             "esac\n");
    }

    QTemporaryDir dir;
    QString events;
    QString start;
    QString script;
};

TEST_F(GSettingsAccessibilityDisplayOptionsTest, ReadsStartValueAndFollowsChanges)
{
    append(start, "false\n");
    GSettingsAccessibilityDisplayOptions options(script);
    int changes = 0;
    auto sub = options.observeChanges([&] { ++changes; });
    EXPECT_TRUE(waitUntil([&] { return options.isMonitoring(); }));
    ASSERT_TRUE(waitUntil([&] { return options.reduceMotion(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(options.reduceTransparency());

    append(events, "enable-animations: true\n");
    ASSERT_TRUE(waitUntil([&] { return !options.reduceMotion(); }));
    // Another key and a value that is neither true nor false come first. The lines arrive in order
    // on one stream, so once the last one has turned the setting on, the others have been read
    // too. A count of 3 (start, true, false) shows that they changed nothing.
    append(events, "other-key: false\nenable-animations: maybe\nenable-animations: false\n");
    ASSERT_TRUE(waitUntil([&] { return options.reduceMotion(); }));
    EXPECT_EQ(changes, 3);
}

TEST_F(GSettingsAccessibilityDisplayOptionsTest, ConstructionDoesNotWaitForTheHelpersToStart)
{
    append(start, "false\n");
    ChildProcessLauncher launcher;
    // Holds the launcher's thread until released: a constructor that waited
    // for its helpers to start would never return.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    ChildProcess::Options holder;
    holder.executable = QStringLiteral("/bin/true");
    // Queued first, so the launches asked for by both readers below stay behind this blocked
    // callback.
    launcher.startAsync(holder, [](const QByteArray &) {},
                        [released](std::shared_ptr<ChildProcess>, const QString &) { released.wait(); });

    auto gone = std::make_unique<GSettingsAccessibilityDisplayOptions>(script, &launcher);
    gone.reset(); // its helpers start after it has gone: they are ended, nothing is delivered to it
    GSettingsAccessibilityDisplayOptions options(script, &launcher);
    EXPECT_FALSE(options.isMonitoring());
    EXPECT_FALSE(options.reduceMotion()) << "off until the start value arrives";
    // Only non-fatal checks come between the blocked callback and this line, so a failing one
    // cannot leave the launcher's thread waiting.
    release.set_value();
    EXPECT_TRUE(waitUntil([&] { return options.reduceMotion(); }));
    EXPECT_TRUE(options.isMonitoring());
}

TEST_F(GSettingsAccessibilityDisplayOptionsTest, MissingToolOrSchemaReportsNoSetting)
{
    GSettingsAccessibilityDisplayOptions missing(dir.filePath(QStringLiteral("no-such-tool")));
    EXPECT_FALSE(missing.isMonitoring());
    EXPECT_FALSE(missing.reduceMotion());

    GSettingsAccessibilityDisplayOptions notOnPath(QStringLiteral("ondrel-no-such-gsettings"));
    EXPECT_FALSE(notOnPath.isMonitoring());

    // No start file: `get` fails as it does for a missing key; the setting
    // reads off until the monitor reports one.
    GSettingsAccessibilityDisplayOptions failing(script);
    EXPECT_FALSE(failing.reduceMotion());
    append(events, "enable-animations: false\n");
    EXPECT_TRUE(waitUntil([&] { return failing.reduceMotion(); }));
}

/// Owner of a process that is not our child, through a pidfd: waits for its end
/// and kills it at the end of the test should it still run.
class ForeignProcess
{
public:
    // A pidfd stays with this very process: should it end and its pid be given to another, the
    // descriptor does not follow. On failure the field is -1.
    explicit ForeignProcess(pid_t pid)
        : m_pidfd(int(::syscall(SYS_pidfd_open, pid, 0)))
    {
    }
    ~ForeignProcess()
    {
        if (m_pidfd >= 0) {
            ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
            ::close(m_pidfd);
        }
    }
    ForeignProcess(const ForeignProcess &) = delete;
    ForeignProcess &operator=(const ForeignProcess &) = delete;

    bool isOpen() const { return m_pidfd >= 0; }
    // True once the process has ended, false on timeout or poll error. A pidfd turns readable when
    // its process ends, which also works for one that is not a child, where waitpid would fail.
    bool waitForExit(int timeoutMs) const
    {
        pollfd fd{m_pidfd, POLLIN, 0};
        int result;
        do {
            // After an interrupting signal the wait starts again with the full timeout, so the
            // total can exceed timeoutMs.
            result = ::poll(&fd, 1, timeoutMs);
        } while (result < 0 && errno == EINTR);
        return result > 0;
    }

private:
    int m_pidfd;
};

TEST_F(GSettingsAccessibilityDisplayOptionsTest, MonitorEndsWhenItsOwnerIsKilled)
{
    // The monitor tells its pid, reports one change and then runs until ended.
    const QString pidFile = dir.filePath(QStringLiteral("monitor.pid"));
    // The pid is written before the change is reported, so whoever has seen the change finds the
    // pid file complete. exec keeps the process id, so the noted pid is that of the sleep. As get
    // fails here, the change must come from the monitor.
    const QString tool = writeScript(dir, QStringLiteral("gsettings-lasting"),
                                     "case \"$1\" in\n"
                                     "  monitor) echo $$ > \"$(dirname \"$0\")/monitor.pid\"\n"
                                     "           echo 'enable-animations: false'\n"
                                     "           exec sleep 600 ;;\n"
                                     "  *) exit 1 ;;\n"
                                     "esac\n");
    // Declared before the owner, whose output callback uses these three by reference, so that they
    // outlive it.
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray said;
    ChildProcess::Options options;
    options.executable = QStringLiteral(ONDREL_GSETTINGS_PROBE);
    options.arguments = {tool};
    auto owner = ChildProcess::start(options, [&](const QByteArray &chunk) {
        std::lock_guard lock(mutex);
        said += chunk;
        changed.notify_all();
    });
    ASSERT_TRUE(owner);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return said.contains("reduce motion on"); }))
            << said.constData() << owner->errorTail().constData();
    }
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bool ok = false;
    const pid_t monitorPid = pid_t(file.readAll().trimmed().toInt(&ok));
    ASSERT_TRUE(ok);
    // Opened while the owner still lives, as the pid may be gone afterwards. If the test fails,
    // the destructor ends the sleep.
    const ForeignProcess monitor(monitorPid);
    ASSERT_TRUE(monitor.isOpen());

    // kill -9 leaves no time for a destructor: only the parent-death signal ends it.
    ASSERT_TRUE(owner->sendSignal(SIGKILL));
    ASSERT_TRUE(owner->waitForExit(30));
    EXPECT_TRUE(monitor.waitForExit(15000)) << "the gsettings monitor outlived its killed owner";
}

namespace {

// Its script logs a run before anything else, then looks at the question, at a hang file and at
// the value file, in that order. A wrong question makes it exit with 2, which the switch counts as
// on, so it is the answers of false that prove the settings path right.
class GSettingsApplicationNotificationSwitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Answers only the exact question for Ondrel's path; counts its runs.
        script = writeScript(
            dir, QStringLiteral("gsettings"),
            "dir=$(dirname \"$0\")\n"
            "echo run >> \"$dir/runs\"\n"
            "[ \"$*\" = 'get org.gnome.desktop.notifications.application:"
            "/org/gnome/desktop/notifications/application/app-ferrick-ondrel/ enable' ] || exit 2\n"
            "[ -f \"$dir/hang\" ] && exec sleep 30\n"
            "[ -f \"$dir/value\" ] || { echo 'No such schema' >&2; exit 1; }\n"
            "cat \"$dir/value\"\n");
    }

    void setValue(const QByteArray &value)
    {
        QFile file(dir.filePath(QStringLiteral("value")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(value);
    }

    // No file yet means that the tool has not been started, hence 0.
    int runs() const
    {
        QFile file(dir.filePath(QStringLiteral("runs")));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    /// Asks and waits for the answer.
    std::optional<bool> ask(ApplicationNotificationSwitch &desktopSwitch)
    {
        std::optional<bool> answer;
        desktopSwitch.isEnabled([&](bool enabled) { answer = enabled; });
        // Holds even where no tool can be started: callers may rely on the callback coming later,
        // from the event loop.
        EXPECT_FALSE(answer) << "answered before the call returned";
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer;
    }

    QTemporaryDir dir;
    QString script;
    QtMainQueue queue;
};

TEST(GSettingsApplicationNotificationSwitchPath, FollowsTheDesktopsRuleForApplicationIds)
{
    // Letters become lower case and a run of other characters becomes a single dash, so "a..b--c"
    // gives "a-b-c". A dash at the end is kept, as "x-" shows.
    const std::pair<const char *, const char *> cases[] = {
        {"app.ferrick.Ondrel", "app-ferrick-ondrel"},
        {"org.example.Some_App", "org-example-some-app"},
        {"a..b--c", "a-b-c"},
        {"x-", "x-"},
    };
    for (const auto &[id, canonical] : cases)
        EXPECT_EQ(GSettingsApplicationNotificationSwitch::settingsPath(QString::fromLatin1(id)),
                  QStringLiteral("/org/gnome/desktop/notifications/application/%1/").arg(QString::fromLatin1(canonical)))
            << id;
}

TEST_F(GSettingsApplicationNotificationSwitchTest, ReadsTheKeyAfreshOnEachAskAndCountsAnythingButFalseAsOn)
{
    GSettingsApplicationNotificationSwitch desktopSwitch(QStringLiteral("app.ferrick.Ondrel"), queue, script);
    const std::pair<QByteArray, bool> values[] = {
        {"false\n", false}, {"true\n", true}, {"false", false}, {"'unexpected'\n", true}, {"", true},
    };
    int expectedRuns = 0;
    for (const auto &[value, enabled] : values) {
        setValue(value);
        EXPECT_EQ(ask(desktopSwitch), enabled) << value.toStdString();
        // Exactly one more run for each ask: an earlier answer is not reused.
        EXPECT_EQ(runs(), ++expectedRuns);
    }
    // No schema or key: the tool fails and nothing is known to be hidden.
    QFile::remove(dir.filePath(QStringLiteral("value")));
    EXPECT_EQ(ask(desktopSwitch), true);

    // Asks made while a read runs share it.
    setValue("false\n");
    const int before = runs();
    std::vector<bool> answers;
    // No events are handled between these calls, so all three are made before the first answer can
    // be delivered.
    for (int i = 0; i < 3; ++i)
        desktopSwitch.isEnabled([&](bool enabled) { answers.push_back(enabled); });
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, std::vector<bool>(3, false));
    EXPECT_EQ(runs(), before + 1);
}

TEST_F(GSettingsApplicationNotificationSwitchTest, AMissingOrHangingToolCountsAsOn)
{
    GSettingsApplicationNotificationSwitch missing(QStringLiteral("app.ferrick.Ondrel"), queue,
                                                   dir.filePath(QStringLiteral("no-such-tool")));
    EXPECT_EQ(ask(missing), true);
    GSettingsApplicationNotificationSwitch noId(QString(), queue, script);
    EXPECT_EQ(ask(noId), true);
    // The first switch points at another path and the second has no application id, so neither may
    // have run the script.
    EXPECT_EQ(runs(), 0);

    QFile(dir.filePath(QStringLiteral("hang"))).open(QIODevice::WriteOnly);
    setValue("false\n");
    // The last argument limits the read to 0.3 seconds. The script sleeps for 30 and waitUntil
    // gives up after 15, so the answer can only come from that limit; it must be on, although the
    // value file says false.
    auto hanging = std::make_unique<GSettingsApplicationNotificationSwitch>(QStringLiteral("app.ferrick.Ondrel"),
                                                                            queue, script, nullptr, 0.3);
    EXPECT_EQ(ask(*hanging), true);
    // Gone while a read hangs: its helper is ended and nothing is answered.
    bool answered = false;
    hanging->isEnabled([&](bool) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return runs() == 2; }));
    hanging.reset();
    // Longer than the 0.3 second limit, so an answer sent when the limit passes would have shown
    // by now.
    QTest::qWait(400);
    EXPECT_FALSE(answered);
}

} // namespace
