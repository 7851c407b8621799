#include "Platform/x11/X11KeystrokeTap.h"

#include "Platform/MainQueue.h"

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <condition_variable>
#include <mutex>

using namespace ferrick::platform;
using ferrick::testsupport::XvfbServer;

namespace {

/// Runs each posted task at once on the posting thread and records what the tap reported.
class RecordingQueue final : public MainQueue
{
public:
    void post(std::function<void()> task) override { task(); }
    TaskId postAfter(double, std::function<void()> task) override
    {
        task();
        return 0;
    }
    void cancel(TaskId) override {}
};

struct Reports {
    std::mutex lock;
    std::condition_variable changed;
    QStringList keys;
    int pointerPresses = 0;

    void key(const TappedKey &key)
    {
        const std::lock_guard guard(lock);
        keys.append(key.text.value_or(QStringLiteral("<none>")));
        changed.notify_all();
    }
    void pointer()
    {
        const std::lock_guard guard(lock);
        ++pointerPresses;
        changed.notify_all();
    }
    QStringList waitForKeys(int count)
    {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return keys.size() >= count; });
        return keys;
    }
};

bool run(const XvfbServer &server, const QString &program, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(server.displayName()));
    process.setProcessEnvironment(environment);
    process.start(program, args);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(X11KeystrokeTapTest, ReportsThePersonsKeysAtTheLockedGroupButNotOndrelsOwn)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    Display *display = XOpenDisplay(server.displayName().constData());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(run(server, QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us,ru")}));

    RecordingQueue queue;
    Reports reports;
    auto ledger = std::make_shared<SyntheticKeyLedger>();
    X11KeystrokeTap tap(queue, ledger, server.displayName());
    XTestKeyTyper typer(ledger, server.displayName());
    ASSERT_TRUE(typer.isAvailable());
    ASSERT_TRUE(tap.start([&](const TappedKey &key) { reports.key(key); }, [&] { reports.pointer(); }));

    ASSERT_TRUE(server.xdotool({QStringLiteral("key"), QStringLiteral("g"), QStringLiteral("h")}));
    EXPECT_EQ(reports.waitForKeys(2), (QStringList{QStringLiteral("g"), QStringLiteral("h")}));

    XkbLockGroup(display, XkbUseCoreKbd, 1);
    XSync(display, False);
    // Ondrel's own presses (a Backspace, a letter on its key, a character no key
    // has) are left out; the person's next key reads on the Russian layout.
    ASSERT_TRUE(typer.pressBackspace());
    ASSERT_TRUE(typer.type(QStringLiteral("и")));
    ASSERT_TRUE(typer.type(QStringLiteral("Ж")));
    ASSERT_TRUE(typer.type(QStringLiteral("€")));
    ASSERT_TRUE(server.xdotool({QStringLiteral("key"), QStringLiteral("b"), QStringLiteral("BackSpace")}));
    EXPECT_EQ(reports.waitForKeys(4), (QStringList{QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("и"),
                                                   QStringLiteral("\b")}));
    ASSERT_TRUE(server.xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    {
        std::unique_lock guard(reports.lock);
        reports.changed.wait_for(guard, std::chrono::seconds(20), [&] { return reports.pointerPresses == 1; });
        EXPECT_EQ(reports.pointerPresses, 1);
    }
    tap.stop();
    XCloseDisplay(display);
}

// A word ended with Shift+1 ("!") is retyped while the person still holds Shift,
// and a person may type with Caps Lock on: each press must type exactly its
// character, and Caps Lock is on again once the run ends.
TEST(XTestKeyTyperTest, TypesExactlyItsCharacterWhateverIsHeldOrLocked)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    Display *display = XOpenDisplay(server.displayName().constData());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(run(server, QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us,ru")}));
    XkbLockGroup(display, XkbUseCoreKbd, 1);
    XSync(display, False);

    RecordingQueue queue;
    Reports reports;
    // The watching tap keeps a ledger of its own, so it sees the typer's presses.
    X11KeystrokeTap tap(queue, std::make_shared<SyntheticKeyLedger>(), server.displayName());
    XTestKeyTyper typer(std::make_shared<SyntheticKeyLedger>(), server.displayName());
    ASSERT_TRUE(typer.isAvailable());
    ASSERT_TRUE(tap.start([&](const TappedKey &key) { reports.key(key); }, [] {}));
    // RECORD is switched on by the tap's own thread: a probe key seen shows it listens.
    const KeyCode probe = XKeysymToKeycode(display, XK_Control_R);
    for (int tries = 0; tries < 200; ++tries) {
        XTestFakeKeyEvent(display, probe, True, CurrentTime);
        XTestFakeKeyEvent(display, probe, False, CurrentTime);
        XSync(display, False);
        std::unique_lock guard(reports.lock);
        if (reports.changed.wait_for(guard, std::chrono::milliseconds(100), [&] { return !reports.keys.isEmpty(); }))
            break;
    }
    {
        const std::lock_guard guard(reports.lock);
        ASSERT_FALSE(reports.keys.isEmpty()) << "the tap never listened";
        reports.keys.clear();
    }
    // The characters reported, without the modifier keys' presses.
    const auto typed = [&](int count) {
        std::unique_lock guard(reports.lock);
        const auto characters = [&] {
            QStringList all = reports.keys;
            all.removeAll(QStringLiteral("<none>"));
            return all;
        };
        reports.changed.wait_for(guard, std::chrono::seconds(20), [&] { return characters().size() >= count; });
        return characters();
    };

    // The person's Shift, held through the test's own connection (in order
    // with what follows, and without a program that may remap keys).
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(typer.type(QStringLiteral("п")));
    ASSERT_TRUE(typer.type(QStringLiteral("и")));
    typer.endRun();
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(typed(2), (QStringList{QStringLiteral("п"), QStringLiteral("и")}));

    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display, False);
    ASSERT_TRUE(typer.type(QStringLiteral("П")));
    ASSERT_TRUE(typer.type(QStringLiteral("р")));
    typer.endRun();
    EXPECT_EQ(typed(4), (QStringList{QStringLiteral("п"), QStringLiteral("и"), QStringLiteral("П"),
                                     QStringLiteral("р")}));
    XkbStateRec state{};
    ASSERT_EQ(XkbGetState(display, XkbUseCoreKbd, &state), Success);
    EXPECT_TRUE(state.locked_mods & LockMask) << "Caps Lock was left off";
    tap.stop();
    XCloseDisplay(display);
}

TEST(SyntheticKeyLedgerTest, DropsTheOldestNoteOnceAndForgetsItAfterASecond)
{
    double now = 0;
    SyntheticKeyLedger ledger([&now] { return now; });
    ledger.notePosted(22);
    ledger.notePosted(42);
    // A person's key between Ondrel's is not Ondrel's.
    EXPECT_FALSE(ledger.takeIfOwn(42));
    EXPECT_TRUE(ledger.takeIfOwn(22));
    EXPECT_TRUE(ledger.takeIfOwn(42));
    EXPECT_FALSE(ledger.takeIfOwn(42));
    ledger.notePosted(30);
    now = 1.5;
    EXPECT_FALSE(ledger.takeIfOwn(30));
    ledger.noteSpareKeycode(250);
    EXPECT_TRUE(ledger.takeIfOwn(250));
    EXPECT_TRUE(ledger.takeIfOwn(250));
}

} // namespace
