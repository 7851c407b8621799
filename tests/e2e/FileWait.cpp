/*
 * Waits for a line in a text file by reading the whole file again on every pass and testing its
 * lines in order. Between passes it sleeps in poll, where inotify events only cut the sleep short;
 * the result always comes from the re-read. The pattern overload wraps its expression in a
 * predicate and runs the same loop.
 */
#include "FileWait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace ferrick::e2e {

namespace {

/// Re-reads at least this often: covers a folder created after the watch was
/// set up, and writes that inotify reports on another folder (a rename target).
constexpr int recheckMs = 100;

} // namespace

QStringList readFileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Text ending in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b" and
    // "". Only that piece goes, so "a\n\n" keeps its blank second line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QString> waitForLineInFile(const QString &path, const std::function<bool(const QString &)> &matches,
                                         std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    bool watching = false;
    std::optional<QString> found;
    for (;;) {
        // The watch comes before the read, so a write just after the read still leaves an event
        // that wakes poll.
        if (watch >= 0 && !watching)
            watching = ::inotify_add_watch(watch, folder.constData(),
                                           IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO)
                >= 0;
        for (const QString &line : readFileLines(path)) {
            if (matches(line)) {
                found = line;
                break;
            }
        }
        if (found || deadline.hasExpired())
            break;
        pollfd descriptor{watch, POLLIN, 0};
        const int waitMs = int(std::min<qint64>(deadline.remainingTime(), recheckMs));
        if (::poll(&descriptor, watch >= 0 ? 1 : 0, waitMs) > 0) {
            char buffer[4096];
            // Empties the queue, or the next poll would return at once; the non-blocking
            // descriptor ends the loop.
            while (::read(watch, buffer, sizeof buffer) > 0) {
            }
        }
    }
    if (watch >= 0)
        ::close(watch);
    return found;
}

std::optional<QString> waitForLineInFile(const QString &path, const QRegularExpression &pattern,
                                         std::chrono::milliseconds timeout)
{
    return waitForLineInFile(
        path, [&pattern](const QString &line) { return pattern.match(line).hasMatch(); }, timeout);
}

} // namespace ferrick::e2e
