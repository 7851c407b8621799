#pragma once

#include <QList>
#include <QString>

namespace ferrick::core {

/// What a stalled main thread waits on, told from one look at it: the system
/// call it sits in (the line of /proc/<pid>/task/<tid>/syscall), the kernel
/// function it sleeps in (wchan), and what the descriptors it names lead to.
/// A test build's main-thread watch looks several times during a stall and
/// writes the commonest answer beside the stall, so that a wait on the display
/// connection reads differently from one on a file, the session bus or
/// another program. Pure: the watch gathers the facts, this names them.
namespace MainThreadWaits {

enum class Kind {
    /// Not told apart (an unknown call, a descriptor that went away).
    Unknown,
    /// On the processor: the main thread works rather than waits.
    Working,
    /// The X connection: a reply or room to write from the display server.
    Display,
    /// A message bus socket (the session bus, the accessibility bus).
    Bus,
    /// A file: reading, writing, syncing, locking, opening or listing.
    Disk,
    /// Another program through a socket, pipe or device that is neither of the above.
    Peer,
    /// A child process's end.
    Child,
    /// Another thread of the program: a lock, or a wake-up only one of its threads sends.
    Thread,
    /// A sleep of its own.
    Sleep,
};

/// "working", "display", "bus", "disk", "peer", "child", "thread", "sleep",
/// "unknown"; and back (Unknown for another word).
QString kindName(Kind kind);
Kind kindNamed(const QString &name);

/// Where a descriptor leads, as the watch found it.
struct FdTarget {
    int fd = -1;
    /// The link of /proc/self/fd/<fd>: a path, "socket:[…]", "pipe:[…]",
    /// "anon_inode:[eventfd]" and the like.
    QString link;
    /// For a connected local socket, the address of its peer
    /// ("@/tmp/.X11-unix/X99", "/run/user/1000/bus"); empty otherwise.
    QString peer;
    /// The peer's command name, when known ("Xvfb", "dbus-daemon").
    QString peerProcess;
};

/// Another thread of the program as one look found it: its name and call, and
/// what its descriptors lead to (only for a thread that waits on descriptors).
struct ThreadLook {
    QString name;
    QString syscall;
    QList<int> polled;
    QList<FdTarget> targets;
};

/// One look at the main thread.
struct Sample {
    /// The syscall file's line: "running", "-1 <sp> <pc>" (blocked outside a
    /// call), or the call's number, its six arguments and sp, pc in hex.
    QString syscall;
    /// The kernel function the thread sleeps in ("0" or empty when none).
    QString wchan;
    /// For poll and ppoll: the descriptors polled, as read from the call's array.
    QList<int> polled;
    /// What the descriptors named by the call lead to.
    QList<FdTarget> targets;
    /// The main thread's stack (its lowest and highest address; 0, 0 unknown).
    quint64 stackLow = 0;
    quint64 stackHigh = 0;
    /// The program's other threads, looked at only while the main thread
    /// waits on a futex in its own stack: the X library hands a reply to the
    /// thread that asked through a condition there while another thread reads
    /// the connection, so such a wait is the display's when the toolkit's
    /// reader of its X connection (Qt's "QXcbEventQueue" thread) is then
    /// blocked reading it.
    QList<ThreadLook> others;
};

/// What one look found: the kind, and a line a person reads
/// ("poll on the X connection (fd 5, Xvfb @/tmp/.X11-unix/X99)").
struct Wait {
    Kind kind = Kind::Unknown;
    QString detail;
    bool operator==(const Wait &) const = default;
};

/// The kind of what a descriptor leads to: Display for the X server's socket,
/// Bus for a message bus, Disk for a file, Thread for the program's own wake-ups
/// (an eventfd, a timerfd, an inotify or signal descriptor), Peer for other
/// sockets, pipes and devices.
Kind targetKind(const FdTarget &target);

/// The wait of one look.
Wait classify(const Sample &sample);

/// Whether `syscall` is a futex wait whose word lies in [stackLow, stackHigh):
/// the case where the other threads are worth a look.
bool waitsInOwnStack(const QString &syscall, quint64 stackLow, quint64 stackHigh);

/// The descriptors a look must resolve for `syscall` to be classified: the
/// call's first argument where it is a descriptor; for poll and ppoll, none
/// (the watch reads the polled array itself). Empty for every other call.
QList<int> descriptorsNamed(const QString &syscall);

/// For poll and ppoll, the address of the pollfd array and its length; a
/// length of 0 for every other call.
struct PollArray {
    quint64 address = 0;
    quint64 count = 0;
};
PollArray pollArray(const QString &syscall);

} // namespace MainThreadWaits

} // namespace ferrick::core
