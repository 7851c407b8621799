/*
 * Names what a thread is waiting on from one look at it: the line of its current system call, the
 * kernel function it sleeps in and what its descriptors point to. descriptorsNamed and pollArray
 * read the line first and tell which descriptors, or which poll array, a Sample needs looked up.
 * classify then finds the call in the table by its number and branches on its shape, leaving the
 * meaning of a descriptor to targetKind. A futex wait may lead it to classify another thread's
 * look as well. A call or descriptor it does not recognise reads as Unknown.
 */
#include "FerrickCore/MainThreadWaits.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <set>

#include <sys/syscall.h>

namespace ferrick::core::MainThreadWaits {

namespace {

/// How a system call is read.
enum class CallShape {
    /// Its first argument is a descriptor it waits on.
    OnDescriptor,
    /// fcntl: a wait only for a lock asked to be waited for.
    Fcntl,
    /// It names a path (or a folder descriptor and a path): the file system.
    OnPath,
    /// It waits on the descriptors of a pollfd array.
    Poll,
    /// It waits on descriptors the line does not show (select, epoll).
    OnHiddenSet,
    Lock,
    Sleep,
    Child,
    /// Flushes every file system.
    Sync,
};

// One row of the table: the number to match, the name put in the detail text and the shape that
// decides how the arguments are read. Numbers differ between processor architectures, so they come
// from the SYS_ constants; some older calls stand under #ifdef because not every architecture has
// them. A new row needs a shape that fits the call's argument layout, as descriptorsNamed and
// classify go by it.
struct Call {
    long number;
    const char *name;
    CallShape shape;
};

// The calls a waiting main thread is met in; any other reads as Unknown.
const Call calls[] = {
    {SYS_read, "read", CallShape::OnDescriptor},
    {SYS_write, "write", CallShape::OnDescriptor},
    {SYS_pread64, "pread64", CallShape::OnDescriptor},
    {SYS_pwrite64, "pwrite64", CallShape::OnDescriptor},
    {SYS_readv, "readv", CallShape::OnDescriptor},
    {SYS_writev, "writev", CallShape::OnDescriptor},
    {SYS_preadv, "preadv", CallShape::OnDescriptor},
    {SYS_pwritev, "pwritev", CallShape::OnDescriptor},
    {SYS_fsync, "fsync", CallShape::OnDescriptor},
    {SYS_fdatasync, "fdatasync", CallShape::OnDescriptor},
    {SYS_sync_file_range, "sync_file_range", CallShape::OnDescriptor},
    {SYS_ftruncate, "ftruncate", CallShape::OnDescriptor},
    {SYS_fallocate, "fallocate", CallShape::OnDescriptor},
    {SYS_flock, "flock", CallShape::OnDescriptor},
    {SYS_getdents64, "getdents64", CallShape::OnDescriptor},
    {SYS_fstat, "fstat", CallShape::OnDescriptor},
    {SYS_ioctl, "ioctl", CallShape::OnDescriptor},
    {SYS_recvmsg, "recvmsg", CallShape::OnDescriptor},
    {SYS_sendmsg, "sendmsg", CallShape::OnDescriptor},
    {SYS_recvfrom, "recvfrom", CallShape::OnDescriptor},
    {SYS_sendto, "sendto", CallShape::OnDescriptor},
    {SYS_connect, "connect", CallShape::OnDescriptor},
    {SYS_accept4, "accept4", CallShape::OnDescriptor},
    {SYS_fcntl, "fcntl", CallShape::Fcntl},
    {SYS_openat, "openat", CallShape::OnPath},
    {SYS_newfstatat, "newfstatat", CallShape::OnPath},
    {SYS_statx, "statx", CallShape::OnPath},
    {SYS_faccessat, "faccessat", CallShape::OnPath},
    {SYS_faccessat2, "faccessat2", CallShape::OnPath},
    {SYS_mkdirat, "mkdirat", CallShape::OnPath},
    {SYS_unlinkat, "unlinkat", CallShape::OnPath},
    {SYS_renameat, "renameat", CallShape::OnPath},
    {SYS_renameat2, "renameat2", CallShape::OnPath},
    {SYS_linkat, "linkat", CallShape::OnPath},
    {SYS_fchmodat, "fchmodat", CallShape::OnPath},
    {SYS_fchownat, "fchownat", CallShape::OnPath},
    {SYS_readlinkat, "readlinkat", CallShape::OnPath},
    {SYS_statfs, "statfs", CallShape::OnPath},
    {SYS_utimensat, "utimensat", CallShape::OnPath},
    {SYS_inotify_add_watch, "inotify_add_watch", CallShape::OnPath},
#ifdef SYS_open
    {SYS_open, "open", CallShape::OnPath},
    {SYS_stat, "stat", CallShape::OnPath},
    {SYS_lstat, "lstat", CallShape::OnPath},
    {SYS_access, "access", CallShape::OnPath},
    {SYS_mkdir, "mkdir", CallShape::OnPath},
    {SYS_unlink, "unlink", CallShape::OnPath},
    {SYS_rename, "rename", CallShape::OnPath},
    {SYS_readlink, "readlink", CallShape::OnPath},
#endif
#ifdef SYS_poll
    {SYS_poll, "poll", CallShape::Poll},
#endif
    {SYS_ppoll, "ppoll", CallShape::Poll},
#ifdef SYS_select
    {SYS_select, "select", CallShape::OnHiddenSet},
#endif
    {SYS_pselect6, "pselect6", CallShape::OnHiddenSet},
#ifdef SYS_epoll_wait
    {SYS_epoll_wait, "epoll_wait", CallShape::OnHiddenSet},
#endif
    {SYS_epoll_pwait, "epoll_pwait", CallShape::OnHiddenSet},
    {SYS_futex, "futex", CallShape::Lock},
    {SYS_nanosleep, "nanosleep", CallShape::Sleep},
    {SYS_clock_nanosleep, "clock_nanosleep", CallShape::Sleep},
    {SYS_wait4, "wait4", CallShape::Child},
    {SYS_waitid, "waitid", CallShape::Child},
    {SYS_sync, "sync", CallShape::Sync},
    {SYS_syncfs, "syncfs", CallShape::OnDescriptor},
};

// The thread Qt's X11 support reads the toolkit's X connection on.
constexpr char toolkitXReader[] = "QXcbEventQueue";

// fcntl's commands that wait for a lock.
constexpr quint64 setLockWait = 7;     // F_SETLKW
// A line shows this command as 0x26, since parseLine reads arguments as hexadecimal.
constexpr quint64 setOfdLockWait = 38; // F_OFD_SETLKW

const Call *callNumbered(long number)
{
    const auto found =
        std::find_if(std::begin(calls), std::end(calls), [number](const Call &call) { return call.number == number; });
    return found == std::end(calls) ? nullptr : found;
}

/// The number and arguments of a line that names a call; none for "running",
/// a thread blocked outside a call ("-1 …") or a line that is not one.
struct ParsedLine {
    long number = -1;
    QList<quint64> arguments;
};

// Reads the first word as a decimal call number and the words after it as hexadecimal, with or
// without "0x": "0 0x5 0x7ffd10 0x400" becomes call 0 with 5, 0x7ffd10 and 1024. The list keeps
// all later words, however many there are, so its users check the size before they index it.
std::optional<ParsedLine> parseLine(const QString &syscall)
{
    const QStringList words = syscall.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    bool ok = false;
    ParsedLine parsed;
    parsed.number = words.first().toLong(&ok);
    if (!ok || parsed.number < 0)
        return std::nullopt;
    for (qsizetype i = 1; i < words.size(); ++i) {
        QString word = words.at(i);
        if (word.startsWith(QLatin1String("0x")))
            word.remove(0, 2);
        const quint64 value = word.toULongLong(&ok, 16);
        // One unreadable word drops the line; skipping it would shift the later arguments to wrong
        // places.
        if (!ok)
            return std::nullopt;
        parsed.arguments.append(value);
    }
    return parsed;
}

bool isXServer(const QString &process)
{
    static const QStringList names{QStringLiteral("Xvfb"),  QStringLiteral("Xorg"),  QStringLiteral("X"),
                                   QStringLiteral("Xwayland"), QStringLiteral("Xephyr"), QStringLiteral("Xnest"),
                                   QStringLiteral("Xvnc")};
    return names.contains(process);
}

bool isBusDaemon(const QString &process)
{
    return process.startsWith(QLatin1String("dbus-daemon")) || process.startsWith(QLatin1String("dbus-broker"));
}

std::optional<FdTarget> targetOf(const QList<FdTarget> &targets, int fd)
{
    const auto found =
        std::find_if(targets.begin(), targets.end(), [fd](const FdTarget &target) { return target.fd == fd; });
    if (found == targets.end())
        return std::nullopt;
    return *found;
}

/// "the X connection (fd 5, Xvfb @/tmp/.X11-unix/X99)", "/home/a/notes.db (fd 23)".
QString targetText(const FdTarget &target)
{
    const Kind kind = targetKind(target);
    // The descriptor number comes first, and the peer's process and address follow where they are
    // known; the Disk text leaves the peer out.
    QStringList about{QStringLiteral("fd %1").arg(target.fd)};
    QStringList peerParts;
    if (!target.peerProcess.isEmpty())
        peerParts.append(target.peerProcess);
    if (!target.peer.isEmpty())
        peerParts.append(target.peer);
    const QString peer = peerParts.join(u' ');
    switch (kind) {
    case Kind::Display:
        if (!peer.isEmpty())
            about.append(peer);
        return QStringLiteral("the X connection (%1)").arg(about.join(QStringLiteral(", ")));
    case Kind::Bus:
        if (!peer.isEmpty())
            about.append(peer);
        return QStringLiteral("a message bus (%1)").arg(about.join(QStringLiteral(", ")));
    case Kind::Disk:
        return QStringLiteral("%1 (%2)").arg(target.link, about.join(QStringLiteral(", ")));
    case Kind::Thread:
        return QStringLiteral("a wake-up from another thread (%1, %2)").arg(about.join(QStringLiteral(", ")), target.link);
    default:
        break;
    }
    if (!peer.isEmpty())
        about.append(peer);
    return QStringLiteral("%1 (%2)").arg(target.link.isEmpty() ? QStringLiteral("a closed descriptor") : target.link,
                                         about.join(QStringLiteral(", ")));
}

Wait onDescriptor(const char *call, const QList<FdTarget> &targets, int fd)
{
    const std::optional<FdTarget> target = targetOf(targets, fd);
    if (!target)
        return {Kind::Unknown, QStringLiteral("%1 on fd %2").arg(QLatin1String(call)).arg(fd)};
    return {targetKind(*target), QStringLiteral("%1 on %2").arg(QLatin1String(call), targetText(*target))};
}

Wait onPoll(const char *call, quint64 count, const Sample &sample)
{
    // poll with no descriptors is a plain timed sleep.
    if (count == 0)
        return {Kind::Sleep, QStringLiteral("%1 on no descriptor").arg(QLatin1String(call))};
    if (sample.polled.isEmpty())
        return {Kind::Unknown, QStringLiteral("%1 on %2 descriptors not read").arg(QLatin1String(call)).arg(count)};
    // The program's own wake-ups are polled beside what is waited on; they
    // tell the wait only when nothing else is polled.
    QList<FdTarget> waitedOn;
    QList<FdTarget> wakeUps;
    std::set<Kind> kinds;
    for (const int fd : sample.polled) {
        // A descriptor that was not looked up gets an entry with no link, which reads as Unknown
        // and stays among those waited on; beside an X connection it makes two kinds, and the
        // whole poll Unknown.
        FdTarget target = targetOf(sample.targets, fd).value_or(FdTarget{fd, {}, {}, {}});
        const Kind kind = targetKind(target);
        if (kind == Kind::Thread) {
            wakeUps.append(target);
            continue;
        }
        waitedOn.append(target);
        kinds.insert(kind);
    }
    // polled is not empty here and each descriptor went into one of the two lists, so wakeUps has
    // a first entry.
    if (waitedOn.isEmpty())
        return {Kind::Thread, QStringLiteral("%1 on %2").arg(QLatin1String(call), targetText(wakeUps.first()))};
    // With an eventfd and an X connection polled, kinds holds Display alone and the wait is
    // Display. An added message bus makes it two kinds, which is reported as Unknown below.
    if (kinds.size() == 1) {
        const Kind kind = *kinds.begin();
        QStringList texts;
        for (const FdTarget &target : waitedOn)
            texts.append(targetText(target));
        return {kind, QStringLiteral("%1 on %2").arg(QLatin1String(call), texts.join(QStringLiteral(", ")))};
    }
    // Several sources at once: an event loop's poll, not one wait.
    QStringList names;
    for (const Kind kind : kinds)
        names.append(kindName(kind));
    return {Kind::Unknown, QStringLiteral("%1 over %2 descriptors (%3)")
                               .arg(QLatin1String(call))
                               .arg(sample.polled.size())
                               .arg(names.join(QStringLiteral(", ")))};
}

// Looks for parts of kernel function names, so "folio_wait_bit_common" matches by "folio".
// classify asks this for a thread blocked outside a system call, where no argument tells what it
// waits on.
bool sleepsOnDisk(const QString &wchan)
{
    static const QStringList words{QStringLiteral("folio"), QStringLiteral("page"), QStringLiteral("filemap"),
                                   QStringLiteral("io_schedule"), QStringLiteral("jbd2"), QStringLiteral("ext4"),
                                   QStringLiteral("xfs"), QStringLiteral("btrfs"), QStringLiteral("nfs"),
                                   QStringLiteral("fuse")};
    return std::any_of(words.begin(), words.end(), [&](const QString &word) { return wchan.contains(word); });
}

} // namespace

// MainThreadStalls::ownMs compares a stall's wait with "display" and "working" as literal text, so
// these spellings must change together with it; otherwise display queueing would no longer be
// taken off.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Unknown:
        return QStringLiteral("unknown");
    case Kind::Working:
        return QStringLiteral("working");
    case Kind::Display:
        return QStringLiteral("display");
    case Kind::Bus:
        return QStringLiteral("bus");
    case Kind::Disk:
        return QStringLiteral("disk");
    case Kind::Peer:
        return QStringLiteral("peer");
    case Kind::Child:
        return QStringLiteral("child");
    case Kind::Thread:
        return QStringLiteral("thread");
    case Kind::Sleep:
        return QStringLiteral("sleep");
    }
    return QStringLiteral("unknown");
}

Kind kindNamed(const QString &name)
{
    for (const Kind kind : {Kind::Working, Kind::Display, Kind::Bus, Kind::Disk, Kind::Peer, Kind::Child,
                            Kind::Thread, Kind::Sleep})
        if (kindName(kind) == name)
            return kind;
    return Kind::Unknown;
}

// Reads the kind off the link text, as /proc shows it for a descriptor, and for a socket off its
// peer. The path prefixes are tested from narrow to wide: /dev/shm/a is Disk, /dev/pts/0 is Peer
// and /home/a/notes.db is Disk, while with the "/" test first all three would be Disk.
Kind targetKind(const FdTarget &target)
{
    const QString &link = target.link;
    if (link.startsWith(QLatin1String("socket:"))) {
        // The address test matches a socket file and an abstract socket alike, as in
        // "@/tmp/.X11-unix/X99"; the process name serves when the address does not tell.
        if (target.peer.contains(QLatin1String("/.X11-unix/X")) || isXServer(target.peerProcess))
            return Kind::Display;
        if (isBusDaemon(target.peerProcess) || target.peer.endsWith(QLatin1String("/bus"))
            || target.peer.contains(QLatin1String("dbus")))
            return Kind::Bus;
        return Kind::Peer;
    }
    if (link.startsWith(QLatin1String("anon_inode:"))) {
        // Descriptors of these types can wake an event loop, and onPoll sets them aside when
        // something else is polled too. Others, such as an epoll descriptor, are Unknown.
        if (link.contains(QLatin1String("eventfd")) || link.contains(QLatin1String("timerfd"))
            || link.contains(QLatin1String("inotify")) || link.contains(QLatin1String("signalfd")))
            return Kind::Thread;
        return Kind::Unknown;
    }
    if (link.startsWith(QLatin1String("pipe:")))
        return Kind::Peer;
    if (link.startsWith(QLatin1String("/dev/shm/")))
        return Kind::Disk;
    if (link.startsWith(QLatin1String("/dev/")))
        return Kind::Peer;
    if (link.startsWith(QLatin1Char('/')))
        return Kind::Disk;
    return Kind::Unknown;
}

// Tells which descriptor of a line needs a target before classify can name it. Poll calls give
// none here, as their descriptors sit in the array that pollArray locates.
QList<int> descriptorsNamed(const QString &syscall)
{
    const std::optional<ParsedLine> parsed = parseLine(syscall);
    if (!parsed || parsed->arguments.isEmpty())
        return {};
    const Call *call = callNumbered(parsed->number);
    if (!call)
        return {};
    switch (call->shape) {
    case CallShape::OnDescriptor:
    case CallShape::Fcntl:
        // The line shows a whole register, but a descriptor is a C int, so the low 32 bits are
        // read with their sign: 0xffffffffffffff9c and 0xffffff9c both become -100, the value of
        // AT_FDCWD.
        return {int(qint32(parsed->arguments.at(0)))};
    case CallShape::OnPath:
        // A folder descriptor names where the path is looked up; AT_FDCWD is none.
        if (qint32(parsed->arguments.at(0)) >= 0 && parsed->number != long(SYS_statfs))
            return {int(qint32(parsed->arguments.at(0)))};
        return {};
    default:
        return {};
    }
}

// The first two arguments of a poll call are the array's address in the watched thread's memory
// and its number of entries. Any other call, or a line with fewer than two arguments, gives an
// empty result.
PollArray pollArray(const QString &syscall)
{
    const std::optional<ParsedLine> parsed = parseLine(syscall);
    if (!parsed || parsed->arguments.size() < 2)
        return {};
    const Call *call = callNumbered(parsed->number);
    if (!call || call->shape != CallShape::Poll)
        return {};
    return {parsed->arguments.at(0), parsed->arguments.at(1)};
}

Wait classify(const Sample &sample)
{
    const QString line = sample.syscall.trimmed();
    if (line == QLatin1String("running"))
        return {Kind::Working, QStringLiteral("on the processor")};
    // The kernel shows "0" where it has no function to name; treated as empty, it stays out of the
    // text.
    const QString wchan = sample.wchan.trimmed() == QLatin1String("0") ? QString() : sample.wchan.trimmed();
    const std::optional<ParsedLine> parsed = parseLine(line);
    if (!parsed) {
        // A thread blocked with -1 for its call number is outside any system call; if it sleeps in
        // a file-system function, it is taken to wait for a mapped page to be read in.
        if (line.startsWith(QLatin1String("-1")) && sleepsOnDisk(wchan))
            return {Kind::Disk, QStringLiteral("a page of a file, outside a system call (%1)").arg(wchan)};
        return {Kind::Unknown, wchan.isEmpty() ? QStringLiteral("outside a system call")
                                               : QStringLiteral("outside a system call (%1)").arg(wchan)};
    }
    const Call *call = callNumbered(parsed->number);
    if (!call)
        return {Kind::Unknown, QStringLiteral("system call %1").arg(parsed->number)};
    // An argument the line lacks reads as 0 instead of running past the list.
    const auto argument = [&](int i) { return i < parsed->arguments.size() ? parsed->arguments.at(i) : 0; };
    const int fd = int(qint32(argument(0)));
    switch (call->shape) {
    case CallShape::OnDescriptor:
        return onDescriptor(call->name, sample.targets, fd);
    case CallShape::Fcntl:
        if (argument(1) == setLockWait || argument(1) == setOfdLockWait) {
            // The kind is still that of the file, so a wait for a lock on a database file is Disk;
            // the added words tell it from slow storage.
            const Wait wait = onDescriptor(call->name, sample.targets, fd);
            return {wait.kind, wait.detail + QStringLiteral(", waiting for a lock")};
        }
        return onDescriptor(call->name, sample.targets, fd);
    case CallShape::OnPath: {
        const std::optional<FdTarget> folder = targetOf(sample.targets, fd);
        if (folder && !folder->link.isEmpty())
            return {Kind::Disk, QStringLiteral("%1 in %2").arg(QLatin1String(call->name), folder->link)};
        return {Kind::Disk, QStringLiteral("%1 of a path").arg(QLatin1String(call->name))};
    }
    case CallShape::Poll:
        return onPoll(call->name, argument(1), sample);
    case CallShape::OnHiddenSet:
        return {Kind::Unknown, QStringLiteral("%1 on descriptors not shown").arg(QLatin1String(call->name))};
    case CallShape::Lock: {
        // A futex word in the thread's own stack belongs to a local condition, which is how an X
        // reply is awaited while another thread reads the connection. If the toolkit's reader is
        // itself waiting on the display in this look, the wait is reported as Display; otherwise
        // it stays Thread.
        if (waitsInOwnStack(line, sample.stackLow, sample.stackHigh)) {
            for (const ThreadLook &other : sample.others) {
                // Only the toolkit's own reader reads the connection the main
                // thread asks on; another thread polls an X connection of its own.
                if (other.name != QLatin1String(toolkitXReader))
                    continue;
                // The inner Sample has no other threads and an empty stack range, so classify goes
                // one level deep and no further.
                const Wait read = classify(Sample{other.syscall, {}, other.polled, other.targets, 0, 0, {}});
                if (read.kind == Kind::Display)
                    return {Kind::Display,
                            QStringLiteral("futex in the main thread's stack while thread \"%1\" reads the X "
                                           "connection: an X reply handed over (%2)")
                                .arg(other.name, read.detail)};
            }
            return {Kind::Thread, QStringLiteral("futex in the main thread's stack: a condition another thread signals")};
        }
        return {Kind::Thread, QStringLiteral("futex: a lock or a condition another thread holds")};
    }
    case CallShape::Sleep:
        return {Kind::Sleep, QLatin1String(call->name)};
    case CallShape::Child:
        return {Kind::Child, QStringLiteral("%1: a child process's end").arg(QLatin1String(call->name))};
    case CallShape::Sync:
        return {Kind::Disk, QStringLiteral("sync of every file system")};
    }
    return {Kind::Unknown, QLatin1String(call->name)};
}

// False for anything but a futex call, and for an empty range such as the 0 and 0 passed for
// another thread. The low end belongs to the stack and the high end does not: with 0x1000 and
// 0x2000, a word at 0x1000 is inside and one at 0x2000 is outside.
bool waitsInOwnStack(const QString &syscall, quint64 stackLow, quint64 stackHigh)
{
    const std::optional<ParsedLine> parsed = parseLine(syscall);
    if (!parsed || parsed->number != long(SYS_futex) || parsed->arguments.isEmpty() || stackHigh <= stackLow)
        return false;
    const quint64 word = parsed->arguments.at(0);
    return word >= stackLow && word < stackHigh;
}

} // namespace ferrick::core::MainThreadWaits
