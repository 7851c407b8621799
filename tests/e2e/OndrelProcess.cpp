/*
 * Launches Ondrel on a private desktop and lets a test signal it, wait for it and read its error
 * output. The constructor either fills m_program or leaves it null with the reason in m_failure,
 * and the members that use m_program check for null first, so an Ondrel that never started can
 * still be queried. Signal handlers are observed through /proc, and the free functions at the end
 * find related processes by walking the descendants of the test process.
 */
#include "OndrelProcess.h"
#include "BuildTree.h"

#include "PrivateDesktop.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <csignal>

#include <unistd.h>

namespace ferrick::e2e {

namespace {

/// Re-reads /proc at this interval: nothing announces a handler being installed.
constexpr int signalPollMs = 20;

/// The status line `key` (e.g. "SigCgt:") of /proc/<pid>/status, as a hex mask.
std::optional<quint64> statusMask(pid_t pid, const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            bool ok = false;
            // The value follows the colon after whitespace, which is trimmed first:
            // "SigCgt:\t0000000000004000" gives 0x4000. Text that is not hex yields no mask rather
            // than 0.
            const quint64 mask = line.mid(key.size()).trimmed().toULongLong(&ok, 16);
            return ok ? std::optional<quint64>(mask) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

QString OndrelProcess::applicationFolder()
{
    return ferrick::buildtree::appDir();
}

QString OndrelProcess::executablePath()
{
    return applicationFolder() + QStringLiteral("/Contents/MacOS/Ondrel");
}

OndrelProcess::OndrelProcess(const PrivateDesktop &desktop, const Options &options)
{
    // Shared by all instances in this test process, so a second launch logs under "ondrel-2"
    // instead of reusing the first one's name.
    static std::atomic<int> launches{0};
    const QString logName = QStringLiteral("ondrel-%1").arg(++launches);
    m_program = desktop.startProgram(options.executable.isEmpty() ? executablePath() : options.executable,
                                     options.arguments, logName, options.environment, &m_failure);
    if (m_program) {
        m_outputPath = m_program->options().standardOutputPath;
        m_errorPath = m_program->options().standardErrorPath;
    }
}

OndrelProcess::~OndrelProcess() = default;

pid_t OndrelProcess::pid() const
{
    // Check for 0 before handing this to kill(), where 0 means the caller's whole process group.
    return m_program ? m_program->pid() : 0;
}

bool OndrelProcess::isRunning()
{
    return m_program && m_program->isRunning();
}

std::optional<platform::ChildExitStatus> OndrelProcess::exitStatus()
{
    return m_program ? m_program->exitStatus() : std::nullopt;
}

bool OndrelProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // A program that never started counts as ended, so true alone does not prove that Ondrel ran.
    return !m_program || m_program->waitForExit(timeout);
}

bool OndrelProcess::terminate()
{
    return sendSignal(SIGTERM);
}

bool OndrelProcess::sendSignal(int signalNumber)
{
    return m_program && m_program->sendSignal(signalNumber);
}

bool OndrelProcess::catchesSignal(int signalNumber) const
{
    if (!m_program)
        return false;
    const auto caught = statusMask(m_program->pid(), "SigCgt:");
    // Signal n is bit n - 1: SIGTERM is 15, so its bit is 14, mask 0x4000.
    return caught && (*caught & (quint64(1) << (signalNumber - 1))) != 0;
}

bool OndrelProcess::waitUntilCatches(int signalNumber, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (!isRunning())
            return false;
        // Tested before the deadline, so even a zero timeout gets one look at the handlers.
        if (catchesSignal(signalNumber))
            return true;
        if (deadline.hasExpired())
            return false;
        // Both ends are conditions (process gone, handler present); the interval
        // only bounds how often /proc is read.
        if (m_program->waitForExit(std::chrono::milliseconds(std::min<qint64>(deadline.remainingTime(), signalPollMs))))
            return false;
    }
}

QString OndrelProcess::standardError() const
{
    QFile file(m_errorPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QList<pid_t> watchdogsOfRun(qint64 start, std::optional<pid_t> runPid)
{
    QList<pid_t> watchdogs;
    for (const pid_t pid : descendantsOf(::getpid())) {
        // The size check comes first because it guards at(1) to at(4); a process with a shorter
        // command line is skipped.
        const QList<QByteArray> arguments = commandLineOf(pid);
        // "/bin/sh" "-c" <script> "sh" <start> … <run's process id>
        if (arguments.size() > 4 && arguments.at(1) == "-c" && arguments.at(2).contains("crash watchdog")
            && arguments.at(4) == QByteArray::number(start)
            && (!runPid || arguments.constLast() == QByteArray::number(*runPid)))
            watchdogs.append(pid);
    }
    return watchdogs;
}

QList<pid_t> runningOndrels()
{
    // Both sides are resolved to canonical paths, so a symbolic link in the build path does not
    // prevent a match.
    const QString program = QFileInfo(OndrelProcess::executablePath()).canonicalFilePath();
    QList<pid_t> ondrels;
    for (const pid_t pid : descendantsOf(::getpid())) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == program)
            ondrels.append(pid);
    }
    return ondrels;
}

} // namespace ferrick::e2e
