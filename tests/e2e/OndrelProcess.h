#pragma once

#include "SpawnedProgram.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace ferrick::e2e {

class PrivateDesktop;

/// The real Ondrel from the build's application folder, running on a private
/// desktop with the desktop's environment plus the test's own variables and
/// arguments. Standard output and error go to files in the desktop's logs
/// folder. The destructor ends it by process id (SIGTERM, then SIGKILL).
class OndrelProcess
{
public:
    struct Options {
        QStringList arguments;
        /// Added to (or replacing) the desktop's environment, e.g.
        /// {"ONDREL_SIMULATED_NOTCH", "*=32"}.
        QMap<QString, QString> environment;
        /// The program to run; empty: the build's (executablePath()).
        QString executable;
    };

    /// Starts Ondrel; see isStarted() and failure().
    OndrelProcess(const PrivateDesktop &desktop, const Options &options);
    ~OndrelProcess();
    OndrelProcess(const OndrelProcess &) = delete;
    OndrelProcess &operator=(const OndrelProcess &) = delete;

    /// "<build>/Ondrel.app/Contents/MacOS/Ondrel".
    static QString executablePath();
    static QString applicationFolder();

    bool isStarted() const { return m_program != nullptr; }
    QString failure() const { return m_failure; }
    /// 0 when it did not start.
    pid_t pid() const;

    bool isRunning();
    /// How it ended; none while it runs (or when it never started).
    std::optional<platform::ChildExitStatus> exitStatus();
    /// True when it has ended before `timeout` passed.
    bool waitForExit(std::chrono::milliseconds timeout);
    /// Sends SIGTERM (what a logout or `kill` sends); false when it has ended.
    bool terminate();
    /// Sends `signalNumber`; false when it has ended.
    bool sendSignal(int signalNumber);

    /// True when the process has a handler installed for `signalNumber`
    /// (SigCgt in /proc/<pid>/status). Ondrel handles SIGTERM only once its
    /// application object exists, so this tells when a SIGTERM ends it in order.
    bool catchesSignal(int signalNumber) const;
    /// Waits until catchesSignal(signalNumber) holds; false at the deadline or
    /// when the process ended first.
    bool waitUntilCatches(int signalNumber, std::chrono::milliseconds timeout);

    QString standardOutputPath() const { return m_outputPath; }
    QString standardErrorPath() const { return m_errorPath; }
    /// Everything it wrote to standard error so far.
    QString standardError() const;

private:
    std::unique_ptr<SpawnedProgram> m_program;
    QString m_outputPath;
    QString m_errorPath;
    QString m_failure;
};

/// The watchdog processes below this test for the run that started at `start`
/// (their first positional parameter) and, when given, whose process id is
/// `runPid` (their last): two runs may start within the same second.
QList<pid_t> watchdogsOfRun(qint64 start, std::optional<pid_t> runPid = std::nullopt);
/// The processes below this test that run Ondrel's program.
QList<pid_t> runningOndrels();

} // namespace ferrick::e2e
