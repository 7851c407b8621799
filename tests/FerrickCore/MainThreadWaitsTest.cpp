// What a stalled main thread waits on, from one look: the system call line of
// /proc, where the thread sleeps, and where the descriptors lead. A wait on
// the X connection must read as the display, never as the bus or a file; the
// program's own wake-ups polled beside it must not hide it; an event loop's
// poll over several sources is not called any one of them.
#include "FerrickCore/MainThreadWaits.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include <sys/syscall.h>

namespace ferrick::core {
namespace {

namespace waits = MainThreadWaits;
using Kind = waits::Kind;

/// A line as the kernel writes it: number, six arguments, stack and program counter.
QString lineOf(long number, std::initializer_list<quint64> arguments)
{
    QString text = QString::number(number);
    int written = 0;
    for (const quint64 argument : arguments) {
        text += QStringLiteral(" 0x%1").arg(argument, 0, 16);
        ++written;
    }
    for (; written < 6; ++written)
        text += QStringLiteral(" 0x0");
    return text + QStringLiteral(" 0x7ffc8a1b2c30 0x7f3e4d5a6b7c");
}

constexpr quint64 atCurrentFolder = quint64(-100); // AT_FDCWD as the kernel prints it
constexpr quint64 pollArrayAt = 0x7ffc8a1b2d00;

const waits::FdTarget xConnection{5, QStringLiteral("socket:[81234]"), QStringLiteral("@/tmp/.X11-unix/X99"),
                                  QStringLiteral("Xvfb")};
// A display server reached without a path, told by its process alone.
const waits::FdTarget xByProcess{6, QStringLiteral("socket:[81240]"), {}, QStringLiteral("Xorg")};
const waits::FdTarget sessionBus{9, QStringLiteral("socket:[81301]"), QStringLiteral("/run/user/1000/bus"),
                                 QStringLiteral("dbus-daemon")};
const waits::FdTarget accessibilityBus{10, QStringLiteral("socket:[81302]"), QStringLiteral("@/tmp/dbus-Ab12Cd"),
                                       QStringLiteral("dbus-broker")};
const waits::FdTarget soundServer{11, QStringLiteral("socket:[81400]"), QStringLiteral("/run/user/1000/pulse/native"),
                                  QStringLiteral("pipewire-pulse")};
const waits::FdTarget wakeUp{3, QStringLiteral("anon_inode:[eventfd]"), {}, {}};
const waits::FdTarget notesDb{23, QStringLiteral("/home/a/.local/share/Ondrel/notes.db"), {}, {}};
const waits::FdTarget childPipe{14, QStringLiteral("pipe:[90001]"), {}, {}};
const waits::FdTarget dataFolder{30, QStringLiteral("/home/a/.local/share/Ondrel"), {}, {}};

struct WaitRow {
    std::string name;
    waits::Sample sample;
    Kind kind;
    /// Words the line must carry.
    QString detail;
};

void PrintTo(const WaitRow &row, std::ostream *out)
{
    *out << row.name;
}

class MainThreadWaitsClassify : public ::testing::TestWithParam<WaitRow>
{
};

TEST_P(MainThreadWaitsClassify, NamesTheWait)
{
    const WaitRow &row = GetParam();
    const waits::Wait wait = waits::classify(row.sample);
    EXPECT_EQ(waits::kindName(wait.kind), waits::kindName(row.kind)) << wait.detail.toStdString();
    EXPECT_TRUE(wait.detail.contains(row.detail)) << wait.detail.toStdString();
}

const QList<waits::FdTarget> everyTarget{xConnection, xByProcess,   sessionBus, accessibilityBus, soundServer,
                                         wakeUp,      notesDb,      childPipe,  dataFolder};

waits::Sample lookOf(const QString &syscall, QList<int> polled = {}, QString wchan = {})
{
    return {syscall, std::move(wchan), std::move(polled), everyTarget};
}

#ifdef SYS_poll
constexpr long pollCall = SYS_poll;
#else
constexpr long pollCall = SYS_ppoll;
#endif

constexpr quint64 stackLow = 0x7ffc8a000000;
constexpr quint64 stackHigh = 0x7ffc8a200000;
constexpr quint64 inTheStack = 0x7ffc8a1b2d40;

/// The toolkit's event reader, polling the X connection as it always does.
const waits::ThreadLook xReader{QStringLiteral("QXcbEventQueue"), lineOf(pollCall, {0x7f3e00001000, 1, quint64(-1)}),
                                {5}, {xConnection}};
const waits::ThreadLook busReader{QStringLiteral("gdbus"), lineOf(pollCall, {0x7f3e00002000, 2, quint64(-1)}), {9, 3},
                                  {sessionBus, wakeUp}};

/// A futex wait of the main thread on `word`, the others as given.
waits::Sample futexLook(quint64 word, QList<waits::ThreadLook> others)
{
    waits::Sample sample = lookOf(lineOf(SYS_futex, {word, 0x189, 0, 0, 0, 0xffffffff}));
    sample.stackLow = stackLow;
    sample.stackHigh = stackHigh;
    sample.others = std::move(others);
    return sample;
}

waits::Sample futexLookWithoutStack()
{
    waits::Sample sample = futexLook(inTheStack, {xReader});
    sample.stackLow = 0;
    sample.stackHigh = 0;
    return sample;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MainThreadWaitsClassify,
    ::testing::Values(
        WaitRow{"OnTheProcessor", lookOf(QStringLiteral("running")), Kind::Working, QStringLiteral("processor")},
        // The toolkit waiting for a reply from the display server polls its connection alone.
        WaitRow{"ReplyFromTheDisplay", lookOf(lineOf(pollCall, {pollArrayAt, 1, quint64(-1)}), {5}), Kind::Display,
                QStringLiteral("X connection (fd 5, Xvfb @/tmp/.X11-unix/X99)")},
        WaitRow{"DisplayBesideAWakeUp", lookOf(lineOf(SYS_ppoll, {pollArrayAt, 2, 0}), {3, 5}), Kind::Display,
                QStringLiteral("X connection")},
        WaitRow{"ReadFromTheDisplay", lookOf(lineOf(SYS_recvmsg, {5, 0x7ffc0000, 0})), Kind::Display,
                QStringLiteral("recvmsg on the X connection")},
        WaitRow{"WriteToADisplayToldByItsProcess", lookOf(lineOf(SYS_writev, {6, 0x7ffc0000, 3})), Kind::Display,
                QStringLiteral("Xorg")},
        WaitRow{"ReplyFromTheSessionBus", lookOf(lineOf(pollCall, {pollArrayAt, 2, 25000}), {9, 3}), Kind::Bus,
                QStringLiteral("message bus (fd 9, dbus-daemon /run/user/1000/bus)")},
        WaitRow{"ReadFromTheAccessibilityBus", lookOf(lineOf(SYS_recvmsg, {10, 0x7ffc0000, 0x40})), Kind::Bus,
                QStringLiteral("dbus-broker")},
        WaitRow{"SoundServerIsAPeer", lookOf(lineOf(SYS_connect, {11, 0x7ffc0000, 110})), Kind::Peer,
                QStringLiteral("pipewire-pulse")},
        WaitRow{"SyncOfADatabase", lookOf(lineOf(SYS_fdatasync, {23})), Kind::Disk,
                QStringLiteral("fdatasync on /home/a/.local/share/Ondrel/notes.db (fd 23)")},
        WaitRow{"WriteOfAFile", lookOf(lineOf(SYS_pwrite64, {23, 0x55d0000, 4096, 8192})), Kind::Disk,
                QStringLiteral("pwrite64 on /home/a/.local/share/Ondrel/notes.db")},
        WaitRow{"LockOfAFileWaitedFor", lookOf(lineOf(SYS_fcntl, {23, 7, 0x7ffc0000})), Kind::Disk,
                QStringLiteral("waiting for a lock")},
        WaitRow{"OpenOfAPath", lookOf(lineOf(SYS_openat, {atCurrentFolder, 0x55d0000, 0x80000})), Kind::Disk,
                QStringLiteral("openat")},
        // A file saved by rename (QSaveFile's commit) waits on the disk too.
        WaitRow{"RenameOfAPath", lookOf(lineOf(SYS_renameat, {atCurrentFolder, 0x55d0000, atCurrentFolder, 0x55d0100})),
                Kind::Disk, QStringLiteral("renameat")},
        WaitRow{"ListingInAFolder", lookOf(lineOf(SYS_newfstatat, {30, 0x55d0000, 0x7ffc0000, 0})), Kind::Disk,
                QStringLiteral("in /home/a/.local/share/Ondrel")},
        WaitRow{"PageOfAMappedFile",
                lookOf(QStringLiteral("-1 0x7ffc8a1b2c30 0x7f3e4d5a6b7c"), {}, QStringLiteral("folio_wait_bit_common")),
                Kind::Disk, QStringLiteral("folio_wait_bit_common")},
        WaitRow{"OutsideACallElsewhere", lookOf(QStringLiteral("-1 0x7ffc8a1b2c30 0x7f3e4d5a6b7c"), {}, QStringLiteral("0")),
                Kind::Unknown, QStringLiteral("outside a system call")},
        WaitRow{"ReadOfAPipe", lookOf(lineOf(SYS_read, {14, 0x55d0000, 4096})), Kind::Peer, QStringLiteral("pipe:[90001]")},
        WaitRow{"OnlyTheProgramsWakeUp", lookOf(lineOf(pollCall, {pollArrayAt, 1, quint64(-1)}), {3}), Kind::Thread,
                QStringLiteral("another thread")},
        WaitRow{"ALock", lookOf(lineOf(SYS_futex, {0x55d0000, 0x80, 2})), Kind::Thread, QStringLiteral("futex")},
        // The X library hands a reply over through a condition in the asking
        // thread's stack while another thread reads the connection.
        WaitRow{"XReplyHandedOver", futexLook(inTheStack, {busReader, xReader}), Kind::Display,
                QStringLiteral("thread \"QXcbEventQueue\" reads the X connection")},
        // A thread polling an X connection of its own says nothing of the toolkit's.
        WaitRow{"AnotherThreadsOwnXConnection",
                futexLook(inTheStack, {busReader, waits::ThreadLook{QStringLiteral("Ondrel"), xReader.syscall,
                                                                    xReader.polled, xReader.targets}}),
                Kind::Thread, QStringLiteral("main thread's stack")},
        WaitRow{"ConditionInTheStackWithoutAnXReader", futexLook(inTheStack, {busReader}), Kind::Thread,
                QStringLiteral("main thread's stack")},
        WaitRow{"LockElsewhereWhileTheXReaderReads", futexLook(0x55d0000, {xReader}), Kind::Thread,
                QStringLiteral("a lock or a condition")},
        // Without the stack's bounds no wait is taken for the display's.
        WaitRow{"StackUnknown", futexLookWithoutStack(), Kind::Thread, QStringLiteral("futex")},
        // An event loop's poll watches everything at once: no one of them is the wait.
        WaitRow{"AnEventLoopsPoll", lookOf(lineOf(pollCall, {pollArrayAt, 4, 16}), {3, 5, 9, 14}), Kind::Unknown,
                QStringLiteral("over 4 descriptors")},
        WaitRow{"PollOnNothingSleeps", lookOf(lineOf(pollCall, {0, 0, 200}), {}), Kind::Sleep, QStringLiteral("no descriptor")},
        // The array could not be read (the call returned meanwhile): not a sleep.
        WaitRow{"PollArrayNotRead", lookOf(lineOf(pollCall, {pollArrayAt, 2, 0}), {}), Kind::Unknown,
                QStringLiteral("not read")},
        WaitRow{"ASleep", lookOf(lineOf(SYS_clock_nanosleep, {1, 0, 0x7ffc0000})), Kind::Sleep,
                QStringLiteral("clock_nanosleep")},
        WaitRow{"AChildsEnd", lookOf(lineOf(SYS_wait4, {4242, 0x7ffc0000, 0})), Kind::Child, QStringLiteral("wait4")},
        // A descriptor closed between the line and the look at it.
        WaitRow{"ADescriptorGone", lookOf(lineOf(SYS_read, {77, 0x55d0000, 16})), Kind::Unknown, QStringLiteral("fd 77")},
        WaitRow{"ACallNotKnown", lookOf(lineOf(SYS_getpid, {})), Kind::Unknown, QStringLiteral("system call")},
        WaitRow{"NoLineAtAll", lookOf(QString()), Kind::Unknown, QString()}),
    [](const ::testing::TestParamInfo<WaitRow> &info) { return info.param.name; });

TEST(MainThreadWaits, TargetsAreToldByWhereTheyLead)
{
    EXPECT_EQ(waits::targetKind(xConnection), Kind::Display);
    EXPECT_EQ(waits::targetKind(xByProcess), Kind::Display);
    EXPECT_EQ(waits::targetKind(sessionBus), Kind::Bus);
    EXPECT_EQ(waits::targetKind(accessibilityBus), Kind::Bus);
    EXPECT_EQ(waits::targetKind(soundServer), Kind::Peer);
    EXPECT_EQ(waits::targetKind(wakeUp), Kind::Thread);
    EXPECT_EQ(waits::targetKind({4, QStringLiteral("anon_inode:[timerfd]"), {}, {}}), Kind::Thread);
    EXPECT_EQ(waits::targetKind(notesDb), Kind::Disk);
    EXPECT_EQ(waits::targetKind({4, QStringLiteral("/dev/snd/pcmC0D0c"), {}, {}}), Kind::Peer);
    EXPECT_EQ(waits::targetKind(childPipe), Kind::Peer);
    EXPECT_EQ(waits::targetKind({4, {}, {}, {}}), Kind::Unknown);
}

TEST(MainThreadWaits, TheLookResolvesTheDescriptorsTheCallNames)
{
    EXPECT_EQ(waits::descriptorsNamed(lineOf(SYS_read, {14, 0x55d0000, 4096})), QList<int>{14});
    EXPECT_EQ(waits::descriptorsNamed(lineOf(SYS_fdatasync, {23})), QList<int>{23});
    EXPECT_EQ(waits::descriptorsNamed(lineOf(SYS_newfstatat, {30, 0x55d0000, 0, 0})), QList<int>{30});
    // AT_FDCWD is no descriptor; a poll's descriptors are in its array; a lock names none.
    EXPECT_TRUE(waits::descriptorsNamed(lineOf(SYS_openat, {atCurrentFolder, 0x55d0000, 0})).isEmpty());
    EXPECT_TRUE(waits::descriptorsNamed(lineOf(pollCall, {pollArrayAt, 2, 0})).isEmpty());
    EXPECT_TRUE(waits::descriptorsNamed(lineOf(SYS_futex, {0x55d0000, 0x80, 2})).isEmpty());
    EXPECT_TRUE(waits::descriptorsNamed(QStringLiteral("running")).isEmpty());

    const waits::PollArray array = waits::pollArray(lineOf(pollCall, {pollArrayAt, 3, quint64(-1)}));
    EXPECT_EQ(array.address, pollArrayAt);
    EXPECT_EQ(array.count, 3u);
    EXPECT_EQ(waits::pollArray(lineOf(SYS_read, {14, pollArrayAt, 3})).count, 0u);
    EXPECT_EQ(waits::pollArray(QStringLiteral("-1 0x7ffc8a1b2c30 0x7f3e4d5a6b7c")).count, 0u);
}

TEST(MainThreadWaits, KindNamesReadBack)
{
    for (const Kind kind : {Kind::Unknown, Kind::Working, Kind::Display, Kind::Bus, Kind::Disk, Kind::Peer, Kind::Child,
                            Kind::Thread, Kind::Sleep})
        EXPECT_EQ(waits::kindNamed(waits::kindName(kind)), kind);
    EXPECT_EQ(waits::kindNamed(QStringLiteral("elsewhere")), Kind::Unknown);
}

} // namespace
} // namespace ferrick::core
