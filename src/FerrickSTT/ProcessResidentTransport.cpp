/*
 * Runs a speech worker as a child process and exchanges bytes and text lines with it. The process
 * object's output handler feeds chunks to Lines::take(), which queues complete lines for
 * readLine() to hand out in order. Both sides share the Lines object under its mutex, and a
 * condition variable wakes the waiting reader. After a failed write or an ended output, the code
 * waits briefly for the exit so that isRunning() and diagnostics() reflect it.
 */
#include "FerrickSTT/ProcessResidentTransport.h"

#include "Platform/ChildProcess.h"
#include "Platform/Logger.h"

#include <chrono>

namespace ferrick::stt {

namespace {

constexpr double writeDeadlineSeconds = 10.0;
constexpr double killAfterSeconds = 2.0;
constexpr qsizetype errorTailBytes = 4096;
// How long to wait for the process to end once its output has ended or its
// input is broken.
constexpr double endedOutputGraceSeconds = 1.0;

platform::Logger residentLog()
{
    return platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("resident"));
}

} // namespace

// An empty chunk marks the end of the output. An unfinished line waits in pending: "ab\ncd"
// followed by "e\n" queues "ab" and then "cde". Decoding whole lines also keeps a UTF-8 character
// intact when two chunks split it.
void ProcessResidentTransport::Lines::take(const QByteArray &chunk)
{
    {
        std::lock_guard lock(mutex);
        if (chunk.isEmpty()) {
            ended = true;
        } else {
            pending.append(chunk);
            qsizetype newline;
            while ((newline = pending.indexOf('\n')) >= 0) {
                lines.push_back(QString::fromUtf8(pending.constData(), newline));
                pending.remove(0, newline + 1);
            }
        }
    }
    // Notifies after the lock is released, so a woken reader does not run straight into a held
    // mutex.
    arrived.notify_all();
}

std::shared_ptr<ProcessResidentTransport> ProcessResidentTransport::start(const QString &executable,
                                                                          const ParakeetEngine::ModelFiles &files,
                                                                          int threads)
{
    return start(executable, {QStringLiteral("--encoder=") + files.encoder, QStringLiteral("--decoder=") + files.decoder,
                              QStringLiteral("--joiner=") + files.joiner, QStringLiteral("--tokens=") + files.tokens,
                              QStringLiteral("--num-threads=") + QString::number(threads)});
}

std::shared_ptr<ProcessResidentTransport> ProcessResidentTransport::start(const QString &executable,
                                                                          const QStringList &arguments)
{
    auto lines = std::make_shared<Lines>();
    platform::ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.errorTailBytes = errorTailBytes;
    QString error;
    // The handler holds the line queue, not the transport; the process object
    // stops calling it before it is destroyed.
    auto process = platform::ChildProcess::start(
        options, [lines](const QByteArray &chunk) { lines->take(chunk); }, &error);
    if (!process) {
        residentLog().error(QStringLiteral("could not launch the resident helper: %1").arg(error));
        return nullptr;
    }
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<ProcessResidentTransport>(new ProcessResidentTransport(std::move(process), lines));
}

ProcessResidentTransport::ProcessResidentTransport(std::unique_ptr<platform::ChildProcess> process,
                                                   std::shared_ptr<Lines> lines)
    : m_process(std::move(process))
    , m_lines(std::move(lines))
{
}

// Defined here, where ChildProcess is a complete type, because unique_ptr needs that to delete it.
ProcessResidentTransport::~ProcessResidentTransport() = default;

bool ProcessResidentTransport::isRunning() const
{
    return m_process->isRunning();
}

bool ProcessResidentTransport::write(const QByteArray &bytes)
{
    const auto result = m_process->write(bytes, writeDeadlineSeconds);
    if (result == platform::ChildProcess::WriteResult::Broken) {
        // A broken pipe means the worker is on its way out; give the kernel a
        // moment to report the exit so that diagnostics() can name it.
        m_process->waitForExit(endedOutputGraceSeconds);
    }
    // Any result other than Written gives false, but only a broken pipe is followed by the wait
    // for the exit.
    return result == platform::ChildProcess::WriteResult::Written;
}

std::optional<QString> ProcessResidentTransport::readLine(double timeoutSeconds)
{
    // One fixed deadline on a steady clock keeps spurious wake-ups and wall clock changes from
    // stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::unique_lock lock(m_lines->mutex);
    for (;;) {
        // The queue is looked at before the end mark, so lines that arrived before the end are
        // still delivered.
        if (!m_lines->lines.empty()) {
            QString line = std::move(m_lines->lines.front());
            m_lines->lines.pop_front();
            return line;
        }
        if (m_lines->ended) {
            // Unlocked first, so that the wait of up to 1 s does not hold the mutex that take()
            // needs.
            lock.unlock();
            // The output pipe closes a moment before the kernel reports the
            // exit; waiting here keeps "ended" and "still running" apart.
            m_process->waitForExit(endedOutputGraceSeconds);
            return std::nullopt;
        }
        // A line or the end mark can arrive just as the time runs out. Looking again under the
        // lock lets the next round handle it instead of reporting a time-out.
        if (m_lines->arrived.wait_until(lock, deadline) == std::cv_status::timeout && m_lines->lines.empty()
            && !m_lines->ended)
            return std::nullopt;
    }
}

void ProcessResidentTransport::terminate()
{
    m_process->stopOutput();
    m_process->terminate(killAfterSeconds);
}

QString ProcessResidentTransport::diagnostics() const
{
    const auto status = m_process->exitStatus();
    if (!status)
        return {};
    QString text = status->description();
    const QString tail = QString::fromUtf8(m_process->errorTail()).trimmed();
    if (!tail.isEmpty())
        text += QStringLiteral("; stderr tail: ") + tail;
    return text;
}

std::optional<int> ProcessResidentTransport::exitCode() const
{
    // A worker killed by a signal has no exit code, so none does not mean that it still runs;
    // diagnostics() tells the two apart.
    const auto status = m_process->exitStatus();
    if (!status || status->kind != platform::ChildExitStatus::Kind::Exited)
        return std::nullopt;
    return status->code;
}

qint64 ProcessResidentTransport::processId() const
{
    return m_process->pid();
}

} // namespace ferrick::stt
