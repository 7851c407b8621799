/*
 * Runs the X11 pasteboard on a private X server against real programs that own or read the
 * clipboard: xclip and a fixture program with several modes. Each test gets a fresh server and
 * pasteboard. A copy by another program is noticed on the pasteboard's own thread, so a test first
 * waits for the change count to reach the expected number and only then reads types, data or the
 * owner. Reads take an absolute deadline, and a read that cannot succeed ends with a status
 * instead of blocking. The last tests cover the paste keystroke and a display that cannot be
 * reached.
 */
#include "Platform/x11/X11Pasteboard.h"
#include "BuildTree.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/x11/XTestPasteKeystrokeTransport.h"
#include "Platform/xdg/XdgApplicationDirectory.h"
#include "X11TestWindow.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's macros clash with GoogleTest's names; this file needs neither.
#undef None
#undef Bool

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace ferrick::platform;
using ferrick::testsupport::X11TestWindow;
using ferrick::testsupport::XvfbServer;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Turns a duration into the absolute time that the read methods and the wait loops take. The clock
// starts at the call, so a deadline should be made right where it is used.
SteadyClock::time_point in(std::chrono::milliseconds ms)
{
    return SteadyClock::now() + ms;
}

/// A child program on the private display, ended by its own process id.
class Child
{
public:
    // start() does not wait for the program to run; a program that fails to start shows up later,
    // as a missing line or a count that never rises. The display is set only in the child's
    // environment, so the test process keeps its own.
    Child(const QByteArray &display, const QString &program, const QStringList &args)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        m_process.setProcessEnvironment(env);
        m_process.start(program, args);
    }
    // Asks the program to end first and kills it only after five seconds, so no child outlives its
    // test and keeps hold of the selection.
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // xclip serves until it loses the selection: end it by its own id.
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

    /// Waits (event-driven, with a deadline) for a line of output.
    bool waitForLine(const QByteArray &line)
    {
        const auto deadline = in(std::chrono::seconds(20));
        while (SteadyClock::now() < deadline) {
            // Lines already buffered are read before waiting, because waitForReadyRead() reports
            // only newly arrived data.
            while (m_process.canReadLine()) {
                // Lines that do not match are dropped, so a caller must wait for lines in the
                // order the program prints them.
                if (m_process.readLine().trimmed() == line)
                    return true;
            }
            // One second without output is no failure while the program runs; the loop goes on to
            // its deadline. Only a program that has ended gives up early.
            if (!m_process.waitForReadyRead(1000) && m_process.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

private:
    QProcess m_process;
};

class X11PasteboardTest : public ::testing::Test
{
protected:
    // The server has to be up before the pasteboard connects to it by name. A fatal failure here
    // keeps the test body from running.
    void SetUp() override
    {
        ONDREL_REQUIRE_XVFB(server);
        pasteboard = std::make_unique<X11Pasteboard>(server.displayName());
        ASSERT_TRUE(pasteboard->isAvailable());
    }

    /// xclip owning CLIPBOARD with `bytes` (read from a file, so nothing
    /// waits on a pipe), in the foreground (-quiet), so its process id is the
    /// owner's.
    std::unique_ptr<Child> xclipCopy(const QByteArray &bytes, const QString &target = QStringLiteral("UTF8_STRING"))
    {
        // Each copy gets a file of its own (copy-1, copy-2), so a later copy does not overwrite
        // one that a running xclip was given.
        const QString path = files.filePath(QStringLiteral("copy-%1").arg(++copies));
        QFile file(path);
        // EXPECT, since GoogleTest's ASSERT macros work only in functions that return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the bytes; xclip started before that could read a short file.
        file.close();
        // The caller must keep the returned child: destroying it ends xclip, and the selection
        // loses its owner.
        return std::make_unique<Child>(server.displayName(), QStringLiteral("xclip"),
                                       QStringList{QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                   QStringLiteral("clipboard"), QStringLiteral("-t"), target,
                                                   QStringLiteral("-i"), path});
    }

    /// What `xclip -o` reads from a selection.
    QByteArray xclipPaste(const QString &selection = QStringLiteral("clipboard"))
    {
        Child child(server.displayName(), QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), selection, QStringLiteral("-o")});
        // Blocks the test thread, so when Ondrel owns the selection the pasteboard has to serve
        // xclip from another thread. After 30 seconds whatever has arrived is returned.
        child.process().waitForFinished(30000);
        return child.process().readAllStandardOutput();
    }

    /// Waits until the change count reaches `count`.
    bool waitForCount(qint64 count)
    {
        const auto deadline = in(std::chrono::seconds(20));
        while (SteadyClock::now() < deadline) {
            // A count above the expected one passes as well; tests that need the exact number
            // compare it afterwards.
            if (pasteboard->changeCount() >= count)
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    // The path lies in the build tree, so the fixture program has to be built before these tests
    // run.
    QString fixture() const { return (ferrick::buildtree::binaryDir() + QStringLiteral("/tests/Platform/ClipboardFixture")); }

    // Declared before the pasteboard so that it is destroyed after it: the pasteboard closes its
    // connection while the server still runs.
    XvfbServer server;
    std::unique_ptr<X11Pasteboard> pasteboard;
    QTemporaryDir files;
    int copies = 0;
};

TEST_F(X11PasteboardTest, AnotherProgramsCopyIsCountedOnceAndReadThroughItsTargets)
{
    EXPECT_EQ(pasteboard->changeCount(), 0);
    auto xclip = xclipCopy("hello from xclip");
    ASSERT_TRUE(waitForCount(1));
    const auto types = pasteboard->readTypes(in(std::chrono::seconds(5)));
    ASSERT_TRUE(types.isRead());
    EXPECT_TRUE(types.types.contains(QStringLiteral("UTF8_STRING")));
    EXPECT_FALSE(types.types.contains(QStringLiteral("TARGETS"))) << "meta targets are not content";
    const auto data = pasteboard->readData(QStringLiteral("UTF8_STRING"), in(std::chrono::seconds(5)), 1024);
    ASSERT_TRUE(data.isRead());
    EXPECT_EQ(data.data, QByteArray("hello from xclip"));
    EXPECT_EQ(pasteboard->ownerProcessId(), xclip->pid()) << "the hidden owner window is named through X Resource";
    // Reading types and data leaves the owner as it was, so the count must not move.
    EXPECT_EQ(pasteboard->changeCount(), 1);
}

TEST_F(X11PasteboardTest, EachCountedChangeReachesTheMainQueueWithoutAPoll)
{
    // The clock never moves: only the owner thread's nudge can run anything.
    ManualClock clock{0};
    ManualMainQueue queue{clock};
    std::vector<qint64> seen;
    // The callback is to run inside runPending() on the test's thread, which is why `seen` has no
    // lock.
    auto subscription = pasteboard->observeChanges(queue, [&] { seen.push_back(pasteboard->changeCount()); });

    auto xclip = xclipCopy("seen as it is made");
    const auto deadline = in(std::chrono::seconds(20));
    while (seen.empty() && SteadyClock::now() < deadline) {
        queue.runPending();
        std::this_thread::yield();
    }
    EXPECT_EQ(seen, std::vector<qint64>{1});

    pasteboard->write({{QStringLiteral("UTF8_STRING"), "ondrel"}});
    queue.runPending();
    EXPECT_EQ(seen, (std::vector<qint64>{1, 2})) << "Ondrel's own write nudges before write() returns";

    subscription.reset();
    auto later = xclipCopy("after the subscription");
    // Makes sure the copy was counted before the queue runs; otherwise an unchanged `seen` would
    // prove nothing.
    ASSERT_TRUE(waitForCount(3));
    queue.runPending();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(clock.now(), 0.0);
}

TEST_F(X11PasteboardTest, OwnWritesCountOnceAndServeClipboardAndPrimary)
{
    // Two types in one write are one change, so the count goes from 0 to 1, not to 2.
    const qint64 after = pasteboard->write({{QStringLiteral("UTF8_STRING"), "ondrel"},
                                            {QStringLiteral("STRING"), "ondrel"}});
    EXPECT_EQ(after, 1) << "counted before write() returns";
    EXPECT_EQ(xclipPaste(), QByteArray("ondrel"));
    EXPECT_EQ(xclipPaste(QStringLiteral("primary")), QByteArray("ondrel")) << "terminals paste PRIMARY";
    // With Ondrel itself as the owner there is no other program to name, which reads as -1.
    EXPECT_EQ(pasteboard->ownerProcessId(), -1);

    auto xclip = xclipCopy("theirs");
    ASSERT_TRUE(waitForCount(2));
    // The owner thread handles notices in order: Ondrel's own came before
    // xclip's, so had it been counted the count would be 3 by now.
    EXPECT_EQ(pasteboard->changeCount(), 2);
    EXPECT_EQ(pasteboard->write({}), 3) << "clearing is one change too";
}

TEST_F(X11PasteboardTest, LargeContentTravelsInPiecesBothWays)
{
    QByteArray big(3 * 1024 * 1024, 'x');
    // Marks the start of each 4096-byte block with a letter that moves on by one: offset 0 gets a,
    // 4096 gets b, and after 26 blocks it is a again. Pieces that are lost or swapped then show up
    // in the comparison, which a run of equal bytes would hide.
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = char('a' + (i / 4096) % 26);
    pasteboard->write({{QStringLiteral("UTF8_STRING"), big}});
    EXPECT_EQ(xclipPaste(), big) << "served through INCR";

    auto xclip = xclipCopy(big);
    ASSERT_TRUE(waitForCount(2));
    // The cap equals the content's size, so content that exactly fills the cap must still be read
    // whole.
    const auto data = pasteboard->readData(QStringLiteral("UTF8_STRING"), in(std::chrono::seconds(20)), big.size());
    ASSERT_TRUE(data.isRead());
    EXPECT_EQ(data.data, big);
}

TEST_F(X11PasteboardTest, AVeryLargeCopyIsCutOffAtTheCapAndTheNextCopyIsRead)
{
    // 48 MiB against a cap of 1 MiB, so the cap is met long before the transfer could end.
    auto huge = xclipCopy(QByteArray(48 * 1024 * 1024, 'h'));
    ASSERT_TRUE(waitForCount(1));
    const auto start = SteadyClock::now();
    const auto capped = pasteboard->readData(QStringLiteral("UTF8_STRING"), in(std::chrono::seconds(20)), 1024 * 1024);
    EXPECT_EQ(capped.status, PasteboardReadStatus::TooLarge);
    // The part received before the cap is not handed out, so a caller cannot take it for the whole
    // copy.
    EXPECT_TRUE(capped.data.isEmpty());
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(15)) << "the read stops at the cap, not at the end";

    // `huge` is still running with its transfer cut short; what is left of it must not get into
    // the next read.
    auto next = xclipCopy("after the big one");
    ASSERT_TRUE(waitForCount(2));
    const auto data = pasteboard->readData(QStringLiteral("UTF8_STRING"), in(std::chrono::seconds(5)), 1024);
    ASSERT_TRUE(data.isRead());
    EXPECT_EQ(data.data, QByteArray("after the big one"));
}

TEST_F(X11PasteboardTest, AnOwnerThatNeverAnswersTimesOutAndTheNextCopyIsRead)
{
    Child hang(server.displayName(), fixture(), {QStringLiteral("hang")});
    // The line tells that the fixture has set itself up, so the wait for the count does not
    // include its start.
    ASSERT_TRUE(hang.waitForLine("ready"));
    ASSERT_TRUE(waitForCount(1));
    const auto start = SteadyClock::now();
    // Each of the two reads has its own 300 ms, about 600 ms together, far below the ten seconds
    // allowed for a slow machine.
    EXPECT_EQ(pasteboard->readTypes(in(std::chrono::milliseconds(300))).status, PasteboardReadStatus::TimedOut);
    EXPECT_EQ(pasteboard->readData(QStringLiteral("UTF8_STRING"), in(std::chrono::milliseconds(300)), 64).status,
              PasteboardReadStatus::TimedOut);
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(10));

    auto xclip = xclipCopy("unstuck");
    ASSERT_TRUE(waitForCount(2));
    const auto data = pasteboard->readData(QStringLiteral("UTF8_STRING"), in(std::chrono::seconds(5)), 64);
    ASSERT_TRUE(data.isRead());
    EXPECT_EQ(data.data, QByteArray("unstuck"));
}

TEST_F(X11PasteboardTest, TargetsThatChangeTheOwnerAreNeverRequested)
{
    auto xclip = xclipCopy("keep me");
    ASSERT_TRUE(waitForCount(1));
    // These targets are requests to act rather than formats of content; converting to DELETE, for
    // one, asks the owner to delete the selection. The answer must be Refused, not a timeout or an
    // empty read.
    for (const char *target : {"DELETE", "MULTIPLE", "INSERT_SELECTION", "INSERT_PROPERTY", "SAVE_TARGETS"}) {
        EXPECT_EQ(pasteboard->readData(QString::fromLatin1(target), in(std::chrono::seconds(5)), 64).status,
                  PasteboardReadStatus::Refused)
            << target;
    }
    EXPECT_EQ(xclipPaste(), QByteArray("keep me"));
}

TEST_F(X11PasteboardTest, TheClipboardManagerKeepingACopyIsNoNewCopy)
{
    Child manager(server.displayName(), fixture(), {QStringLiteral("manager")});
    ASSERT_TRUE(manager.waitForLine("ready"));
    auto xclip = xclipCopy("kept");
    ASSERT_TRUE(waitForCount(1));
    manager.process().write("take\n");
    // Waits until the manager has taken the clipboard, so that the marker copy below surely comes
    // after it.
    ASSERT_TRUE(manager.waitForLine("taken"));
    // The marker gives the test something to wait for, as a change that is not counted cannot be
    // waited for. The first copy is 1 and the marker 2; a counted take-over would add one more.
    auto marker = xclipCopy("marker");
    ASSERT_TRUE(waitForCount(2));
    EXPECT_EQ(pasteboard->changeCount(), 2) << "the manager's take-over was not counted";
}

TEST_F(X11PasteboardTest, AQtProgramsHtmlCopyIsReadAndItsOwnerNamed)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("applications"))));
    // The entry's file name without its suffix is the bundleID expected below, and its Exec line
    // names the fixture, which ties the running process to this entry.
    QFile entry(data.filePath(QStringLiteral("applications/org.ondrel.ClipboardFixture.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Clipboard Fixture\nExec=" + fixture().toUtf8() + " %U\n");
    entry.close();

    Child qt(server.displayName(), fixture(), {QStringLiteral("copy-html"), QStringLiteral("<b>bold</b>")});
    ASSERT_TRUE(qt.waitForLine("ready"));
    ASSERT_TRUE(waitForCount(1));
    const auto types = pasteboard->readTypes(in(std::chrono::seconds(5)));
    ASSERT_TRUE(types.isRead());
    EXPECT_TRUE(types.types.contains(QStringLiteral("text/html")));
    const auto html = pasteboard->readData(QStringLiteral("text/html"), in(std::chrono::seconds(5)), 4096);
    ASSERT_TRUE(html.isRead());
    // Qt may send HTML as UTF-16 with a byte-order mark, as browsers do.
    const bool utf16 = html.data.startsWith("\xff\xfe");
    // Skips the two bytes of the mark and halves the rest to get UTF-16 units: the bare
    // 11-character markup would be 2 + 22 = 24 bytes, and (24 - 2) / 2 = 11.
    const QString text = utf16 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(html.data.constData() + 2),
                                                    (html.data.size() - 2) / 2)
                               : QString::fromUtf8(html.data);
    // Looks for the fragment only, since a program may wrap it in a whole HTML document.
    EXPECT_TRUE(text.contains(QStringLiteral("<b>bold</b>"))) << html.data.toStdString();

    XdgApplicationDirectory applications({data.filePath(QStringLiteral("applications"))});
    const auto writer = applications.identify(pasteboard->ownerProcessId());
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->bundleID, QStringLiteral("org.ondrel.ClipboardFixture"));
    EXPECT_EQ(writer->name, QStringLiteral("Clipboard Fixture"));
}

TEST_F(X11PasteboardTest, TheOwnersProgramNamesAreTheNamesItWasStartedUnderAndItsExecutable)
{
    // Started through a link of another name, as a renamed program is.
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("kdeconnectd"));
    ASSERT_TRUE(QFile::link(fixture(), link));
    Child qt(server.displayName(), link, {QStringLiteral("copy-text"), QStringLiteral("from elsewhere")});
    ASSERT_TRUE(qt.waitForLine("ready"));
    ASSERT_TRUE(waitForCount(1));
    // This folder is never created, so the names below cannot come from a desktop entry, only from
    // the process itself.
    XdgApplicationDirectory applications({folder.filePath(QStringLiteral("applications"))});
    EXPECT_EQ(applications.programNames(pasteboard->ownerProcessId()),
              (QStringList{QStringLiteral("kdeconnectd"), QFileInfo(fixture()).fileName()}));
    // Kept before the kill, because QProcess reports 0 as the process id once the program has
    // ended.
    const qint64 pid = qt.pid();
    EXPECT_EQ(pasteboard->ownerProcessId(), pid);
    qt.process().kill();
    // Also reaps the child; until then a killed process keeps its entry in the process table and
    // could still seem to be there.
    ASSERT_TRUE(qt.process().waitForFinished(5000));
    EXPECT_TRUE(applications.programNames(pid).isEmpty()) << "a process that is gone has no names";
}

TEST_F(X11PasteboardTest, ThePasteKeystrokeIsExactlyShiftInsertWithHeldModifiersReleased)
{
    X11TestWindow window(server.displayName());
    ASSERT_TRUE(window.isValid());
    XTestPasteKeystrokeTransport transport(server.displayName());
    ASSERT_TRUE(transport.canPost());
    const auto insert = transport.resolvePasteKey();
    ASSERT_TRUE(insert);
    // The key stays down on the server after xdotool exits, just as if a person were holding it.
    ASSERT_TRUE(server.xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    ASSERT_TRUE(transport.postPaste(*insert));
    const auto presses = window.pressesUntil(*insert);
    ASSERT_FALSE(presses.empty());
    const unsigned shift = window.keycode("Shift_L");
    ASSERT_GE(presses.size(), 2u);
    // The list ends with Insert, so the press before it must be Shift, with nothing in between.
    // Earlier entries, such as the Ctrl press, are allowed.
    EXPECT_EQ(presses[presses.size() - 2], shift);

    Display *probe = XOpenDisplay(server.displayName().constData());
    ASSERT_NE(probe, nullptr);
    // One bit for each of the 256 keycodes, eight to a byte: keycode 37 is bit 5 of byte 4.
    char keys[32];
    XQueryKeymap(probe, keys);
    const KeyCode ctrl = XKeysymToKeycode(probe, XK_Control_L);
    EXPECT_FALSE(keys[ctrl / 8] & (1 << (ctrl % 8))) << "the held Ctrl was released before the chord";
    XCloseDisplay(probe);
}

} // namespace

TEST(X11PasteboardWithoutDisplay, IsUnavailableAndEveryCallAnswersAtOnce)
{
    // The connection is made on the pasteboard's own threads: a display that
    // cannot be reached still reads as unavailable, and nothing waits on it.
    const auto started = SteadyClock::now();
    {
        // The inner block ends the pasteboard's life before the time is checked, so its destructor
        // counts towards the five seconds too.
        X11Pasteboard pasteboard(QByteArrayLiteral(":65000"));
        EXPECT_FALSE(pasteboard.isAvailable());
        EXPECT_EQ(pasteboard.ownerProcessId(), -1);
        EXPECT_FALSE(pasteboard.readTypes(in(std::chrono::seconds(5))).isRead());
        // Nothing was written, so the count it returns stays at 0.
        EXPECT_EQ(pasteboard.write({{QStringLiteral("text/plain"), QByteArrayLiteral("x")}}), 0);
    }
    EXPECT_LT(SteadyClock::now() - started, std::chrono::seconds(5));
}
