#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace ferrick::core {

/// The records of a test build's main-thread watch: each time the main thread
/// left its loop unanswered for a while, how long, in which part of the run,
/// and what it was delivering. The watch writes one JSON line per record
/// (`line`); the desktop cases read them back (`parse`, `merged`) and judge
/// them (`counts`). Pure: no clock, no file, no thread.
namespace MainThreadStalls {

/// The part of a run a stall began in.
enum class Phase {
    /// Before every launch step has run (the launch report): left out of the verdict.
    StartUp,
    /// The running program, where a person meets a stall as a frozen hub.
    Running,
    /// From the start of an orderly quit: the teardown runs without the loop by
    /// design (its last writes are waited for), so a quit is no stall.
    Quitting,
};

/// A stall at least this long is written down (shorter ones are the loop's own
/// business: a repaint, a layout).
constexpr qint64 recordThresholdMs = 100;
/// A running program's stall longer than this fails a desktop case.
constexpr qint64 failThresholdMs = 250;
/// The watch's heartbeat: how often it asks the main thread to answer.
constexpr qint64 heartbeatMs = 50;
/// While a stall goes on, its record is written again this often with the
/// length so far, so one that never ends still shows how long it lasted.
constexpr qint64 ongoingRewriteMs = 1000;
/// From this lateness on the watch looks at what the main thread waits on,
/// this often, until the stall ends.
constexpr qint64 lookAfterMs = 60;
constexpr qint64 lookEveryMs = 20;

/// The environment variable that names the file the watch writes (read only
/// in a build that allows test channels; the watch does not run without it).
inline const char *const logVariable = "ONDREL_TEST_STALL_LOG";

/// What the main thread was delivering when the stall was seen: the innermost
/// event delivery still under way.
struct Delivery {
    /// Qt's name of the event type ("Timer", "MetaCall", "MouseButtonPress"),
    /// or the number when it has none; empty: no event was being delivered
    /// (the loop itself, or a source outside Qt's events).
    QString event;
    /// The receiver's class and object name.
    QString receiver;
    QString name;
    /// The class and object name of the receiver's parent (a timer's owner), if any.
    QString parent;
    QString parentName;
    /// How many deliveries were nested (1: straight from the loop).
    int depth = 0;
    bool operator==(const Delivery &) const = default;
};

/// One record: a stall as far as it is known when written.
struct Stall {
    qint64 pid = 0;
    /// Numbered from 1 within one process; later records of the same stall
    /// carry the same number and a longer length.
    int id = 0;
    Phase phase = Phase::Running;
    /// How long the main thread has not answered, and how much processor
    /// time it used meanwhile (little: it waited on something).
    qint64 ms = 0;
    qint64 cpuMs = 0;
    /// How long of it the main thread was ready to run but waited for a
    /// processor (the scheduler's run delay): a busy machine, not a wait of
    /// the program's own.
    qint64 queuedMs = 0;
    /// How long the display server was ready to run but waited for a
    /// processor meanwhile: while the main thread waits on the display, a
    /// starved display server is the machine's load too.
    qint64 displayQueuedMs = 0;
    /// False while the stall is still going on.
    bool ended = false;
    Delivery delivery;
    /// What the main thread waited on (MainThreadWaits::kindName: "display",
    /// "disk", "bus" …), the commonest answer of the looks taken during the
    /// stall, with the last such look's line; empty when none was taken.
    QString wait;
    QString waitDetail;
    /// How many looks gave that answer, of how many taken.
    int waitLooks = 0;
    int looks = 0;
    bool operator==(const Stall &) const = default;
};

/// The phase of a stall beginning now.
Phase phaseOf(bool launched, bool quitting);
/// "startup", "running", "quitting", and back (none for another word).
QString phaseName(Phase phase);
std::optional<Phase> phaseNamed(const QString &name);

/// One compact JSON object followed by a line feed.
QByteArray line(const Stall &stall);
/// The record of one line; none for a line that is not one (a torn last line).
std::optional<Stall> parse(const QByteArray &line);
/// The records of a file's contents, one per stall (process and number): the
/// longest written, ended when any record of it ended; in the order first seen.
QList<Stall> merged(const QByteArray &contents);

/// The part of a stall the program answers for: its length less the time the
/// main thread sat ready without a processor and, for a wait on the display
/// (or looks that found it working, which on a busy machine miss the waits
/// between them), the time the display server did (a machine busy with other work delays
/// every program alike), never less than the main thread's own processor time.
qint64 ownMs(const Stall &stall);
/// True for a stall that fails a desktop case: a running program's whose own
/// part (ownMs) is longer than failThresholdMs.
bool counts(const Stall &stall);
/// The longest stall of `stalls` that began while running; none when there is none.
std::optional<Stall> longestRunning(const QList<Stall> &stalls);

/// "412 ms (cpu 3 ms) delivering MetaCall to QObject "main queue" (parent …)",
/// with "still going on" for a stall that had not ended.
QString describe(const Stall &stall);

} // namespace MainThreadStalls

} // namespace ferrick::core
