/*
 * Checks English text with the Harper program and turns its JSON reports into findings. A runner
 * supplies the raw output: LiveHarperRunner starts one process per text, while
 * ResidentHarperRunner keeps one process and exchanges lines with it. In both, a reader thread
 * fills a HarperOutputChannel on which the caller waits up to a deadline. In the resident runner
 * m_requestMutex admits one request at a time and m_mutex guards the fields; where both are
 * needed, m_requestMutex is taken first. HarperCheckSource parses the report and converts its code
 * point positions to UTF-16 spans.
 */
#include "FerrickTextCheck/HarperCheckSource.h"

#include "Platform/ChildProcess.h"
#include "Platform/ChildProcessLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <csignal>
#include <cmath>

namespace ferrick::textcheck {

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype errorTailBytes = 64 * 1024;

// A deadline already past gives 0, so later steps receive no negative timeout.
double secondsUntil(Clock::time_point deadline)
{
    return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count());
}

Clock::time_point after(double seconds)
{
    // The cast to the clock's own ticks is needed because adding a duration of doubles would
    // produce a different time point type.
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

/// Strict UTF-8: invalid bytes give the empty text.
QString strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result, and storing it as a QString runs the conversion. hasError()
    // must therefore come after this line.
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// Folds the kinds of ending into one number: a normal exit with code 1 gives 1, any other kind
// with code 9 gives -9, and an unknown status gives -1. completedReport rejects the negative
// values.
int exitCodeOf(const platform::ChildProcess &child)
{
    const std::optional<platform::ChildExitStatus> status = child.exitStatus();
    if (!status)
        return -1;
    return status->kind == platform::ChildExitStatus::Kind::Exited ? status->code : -status->code;
}

std::optional<std::int64_t> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles. The limit lies just below 2 to the power 53, so each
    // accepted integer is represented exactly and the cast cannot overflow: 3.0 gives 3, while 3.5
    // gives none.
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

} // namespace

// MARK: Locating the program

namespace HarperBinaryLocation {

// The environment override comes first, then the bundled program, then the one in application
// support. An override that is no executable file is passed over and does not end the search.
std::optional<QString> find(const std::map<QString, QString> &environment, const std::optional<QString> &bundleHarperPath,
                            const QString &applicationSupportHarperPath,
                            const std::function<bool(const QString &)> &isExecutableFile)
{
    const auto overridden = environment.find(environmentOverrideKey);
    if (overridden != environment.end() && isExecutableFile(overridden->second))
        return overridden->second;
    if (bundleHarperPath && isExecutableFile(*bundleHarperPath))
        return *bundleHarperPath;
    if (isExecutableFile(applicationSupportHarperPath))
        return applicationSupportHarperPath;
    return std::nullopt;
}

bool isExecutableFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Folders usually carry the execute permission too, so the file test is needed to exclude
    // them.
    return info.isFile() && info.isExecutable();
}

// Names the interpreter that a script needs but that cannot be found. None means that nothing is
// known to be missing, which includes a file that cannot be opened or does not start with "#!".
std::optional<QString> missingInterpreter(const QString &program, const std::map<QString, QString> &environment,
                                          const std::function<bool(const QString &)> &isExecutableFile)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(512);
    if (!head.startsWith("#!"))
        return std::nullopt;
    const qsizetype end = head.indexOf('\n');
    // For "#!/bin/sh" the line feed is at 9, so 7 characters from position 2 give "/bin/sh".
    // Without a line feed, -1 takes the rest of what was read. The carriage return is a separator,
    // so Windows line endings do not stick to the name.
    const QStringList words = QString::fromUtf8(head.mid(2, end < 0 ? -1 : end - 2))
                                  .split(QRegularExpression(QStringLiteral("[ \t\r]+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    const QString interpreter = words.front();
    if (!isExecutableFile(interpreter))
        return interpreter;
    // Any other interpreter is started directly, and its presence was checked above. With
    // "#!/usr/bin/env -S node" the search goes on, skips "-S" and looks for "node".
    if (QFileInfo(interpreter).fileName() != QLatin1String("env"))
        return std::nullopt;
    // "env" runs the first word that is no option, looked up in PATH.
    const auto command = std::find_if(words.begin() + 1, words.end(),
                                      [](const QString &word) { return !word.startsWith(u'-'); });
    if (command == words.end())
        return std::nullopt;
    // A command with a slash is a path and is not looked up in PATH.
    if (command->contains(u'/'))
        return isExecutableFile(*command) ? std::nullopt : std::optional<QString>(*command);
    const auto path = environment.find(QStringLiteral("PATH"));
    if (path != environment.end()) {
        for (const QString &folder : path->second.split(u':', Qt::SkipEmptyParts))
            if (isExecutableFile(folder + u'/' + *command))
                return std::nullopt;
    }
    // Also reached when the environment has no PATH at all.
    return *command;
}

} // namespace HarperBinaryLocation

// MARK: Collecting a child's output

/// Standard output of one child, filled on its reader thread.
struct HarperOutputChannel {
    // Guards bytes and closed, which the reader thread writes while a runner waits on the
    // condition variable.
    std::mutex mutex;
    std::condition_variable changed;
    // Output not yet consumed: takeLine() removes lines from the front, while the one-shot runner
    // copies the whole content at the end.
    QByteArray bytes;
    bool closed = false;

    /// A handler for the child's output that keeps the channel alive.
    static platform::ChildProcess::OutputHandler handler(const std::shared_ptr<HarperOutputChannel> &channel)
    {
        return [channel](const QByteArray &chunk) {
            // An empty chunk marks the end of the output, so it sets closed instead of being
            // appended.
            const std::lock_guard lock(channel->mutex);
            if (chunk.isEmpty())
                channel->closed = true;
            else
                channel->bytes.append(chunk);
            channel->changed.notify_all();
        };
    }
    /// Waits for the output to close; false at the deadline.
    bool waitClosed(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, deadline, [this] { return closed; });
    }
    /// The next line (without its line feed); none at the deadline or once the output closed.
    std::optional<QByteArray> takeLine(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        // The result of the wait is not needed, because the search below decides. A complete line
        // already buffered is returned even after closing or at the deadline; a last piece without
        // a line feed is not.
        changed.wait_until(lock, deadline, [this] { return bytes.contains('\n') || closed; });
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0)
            return std::nullopt;
        QByteArray line = bytes.left(end);
        bytes.remove(0, end + 1);
        return line;
    }
    /// Wakes a waiter as if the output had closed.
    void close()
    {
        // The buffered bytes stay. Setting the flag under the lock keeps a waiter from missing the
        // wake-up between its check and its sleep.
        const std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }
};

// MARK: One-shot runner

LiveHarperRunner::LiveHarperRunner(QString binaryPath, QString userDictionaryPath, QString fileDictionaryPath,
                                   QString dialect, double deadlineSeconds)
    : m_binaryPath(std::move(binaryPath))
    , m_userDictionaryPath(std::move(userDictionaryPath))
    , m_fileDictionaryPath(std::move(fileDictionaryPath))
    , m_dialect(std::move(dialect))
    , m_deadlineSeconds(deadlineSeconds)
{
}

// No file to check is named, because lint() passes the text through standard input.
QStringList LiveHarperRunner::arguments() const
{
    return {QStringLiteral("lint"),   QStringLiteral("--format"), QStringLiteral("json"),  QStringLiteral("--quiet"),
            QStringLiteral("--dialect"), m_dialect,               QStringLiteral("-u"),    m_userDictionaryPath,
            QStringLiteral("-f"),     m_fileDictionaryPath};
}

// Blocks the calling thread for the run. Failures before or during it come back as exit code -1
// with a message, which completedReport turns into no report.
HarperRunResult LiveHarperRunner::lint(const QString &text)
{
    if (!HarperBinaryLocation::isExecutableFile(m_binaryPath))
        return {-1, {}, QStringLiteral("harper binary not found at ") + m_binaryPath};
    // One deadline covers writing, output and exit together. With 10 s allowed and 3 s spent on
    // writing, 7 s remain for the rest.
    const Clock::time_point deadline = after(m_deadlineSeconds);
    auto output = std::make_shared<HarperOutputChannel>();
    platform::ChildProcess::Options options;
    options.executable = m_binaryPath;
    options.arguments = arguments();
    options.errorTailBytes = errorTailBytes;
    QString error;
    const std::shared_ptr<platform::ChildProcess> child =
        platform::ChildProcessLauncher::shared().start(options, HarperOutputChannel::handler(output), &error);
    if (!child)
        return {-1, {}, QStringLiteral("failed to launch: ") + error};
    // The reader thread drains standard output and standard error together
    // while the text is written, so neither pipe can fill up and stall the run.
    child->write(text.toUtf8(), secondsUntil(deadline));
    // The end of input tells the child that the text is complete; a program reading to the end
    // would otherwise wait until the deadline.
    child->closeInput();
    // The output has to close first, so that no bytes are missing, and the exit wait then makes
    // the status available for exitCodeOf.
    const bool finished = output->waitClosed(deadline) && child->waitForExit(secondsUntil(deadline));
    if (!finished) {
        // SIGKILL cannot be caught or ignored, so even a hung child ends.
        child->sendSignal(SIGKILL);
        child->stopOutput();
        return {-1, {}, QStringLiteral("harper did not finish within %1 s").arg(m_deadlineSeconds)};
    }
    QByteArray bytes;
    {
        const std::lock_guard lock(output->mutex);
        bytes = output->bytes;
    }
    return {exitCodeOf(*child), strictUtf8(bytes), strictUtf8(child->errorTail())};
}

// MARK: Resident runner

ResidentHarperRunner::ResidentHarperRunner(Options options)
    : m_options(std::move(options))
    , m_lastUse(Clock::now())
{
    // Started in the body, when the members are constructed, because the thread uses the mutex and
    // the condition variable at once. Without watchIdle nothing stops an idle process unless
    // stopIfIdle() is called.
    if (m_options.watchIdle)
        m_idleThread = std::thread([this] { watchIdle(); });
}

ResidentHarperRunner::~ResidentHarperRunner()
{
    // The flag set by shutDown() ends the watch loop. The thread uses this object's members, so it
    // must be joined before they are destroyed.
    shutDown();
    if (m_idleThread.joinable())
        m_idleThread.join();
}

void ResidentHarperRunner::shutDown()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set before stop(), so a request that gets the lock later is refused and starts no new
        // process. A request already past that check is waited for by stop(), which then drops its
        // process.
        m_ending = true;
    }
    m_idleWake.notify_all();
    stop();
}

QStringList ResidentHarperRunner::arguments() const
{
    return {QStringLiteral("serve"), QStringLiteral("--dialect"), m_options.dialect, QStringLiteral("-u"),
            m_options.userDictionaryPath, QStringLiteral("-f"), m_options.fileDictionaryPath};
}

bool ResidentHarperRunner::isRunning() const
{
    // Takes only m_mutex, so the state can be asked for while a request is waiting for its answer.
    const std::lock_guard lock(m_mutex);
    return m_process && m_process->isRunning();
}

int ResidentHarperRunner::startCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_startCount;
}

std::optional<qint64> ResidentHarperRunner::processId() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_process || !m_process->isRunning())
        return std::nullopt;
    return m_process->pid();
}

std::optional<double> ResidentHarperRunner::lastStartSeconds() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastStartSeconds;
}

// The caller must hold m_requestMutex. The members are emptied under m_mutex, but signalling and
// stopping the output happen outside it, so other threads are not held up.
void ResidentHarperRunner::dropProcess()
{
    std::shared_ptr<platform::ChildProcess> process;
    std::shared_ptr<HarperOutputChannel> channel;
    {
        const std::lock_guard lock(m_mutex);
        process = std::move(m_process);
        channel = std::move(m_channel);
    }
    if (channel)
        channel->close();
    if (process) {
        process->sendSignal(SIGKILL);
        process->stopOutput();
    }
}

// Returns only after a running request has ended. It does not set m_ending, so a later request
// starts a new process unless shutDown() was called.
void ResidentHarperRunner::stop()
{
    // Wake a request that waits on the process first, then take the request lock.
    std::shared_ptr<HarperOutputChannel> channel;
    std::shared_ptr<platform::ChildProcess> process;
    {
        const std::lock_guard lock(m_mutex);
        channel = m_channel;
        process = m_process;
    }
    if (process)
        process->sendSignal(SIGKILL);
    if (channel)
        channel->close();
    // Taking this lock at the top would make stop() sit out the request's deadline. With the lock
    // held, dropProcess() also removes a process that the request started after the copies above
    // were made.
    const std::lock_guard request(m_requestMutex);
    dropProcess();
}

void ResidentHarperRunner::stopIfIdle(Clock::time_point now)
{
    std::unique_lock request(m_requestMutex, std::try_to_lock);
    if (!request.owns_lock())
        return; // a request runs: not idle
    bool idle = false;
    {
        const std::lock_guard lock(m_mutex);
        // Checked again under the locks, because a request may have used the process since the
        // caller last looked.
        idle = m_process && now - m_lastUse >= std::chrono::duration<double>(m_options.idleSeconds);
    }
    if (idle)
        dropProcess();
}

void ResidentHarperRunner::watchIdle()
{
    const auto idleFor = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_options.idleSeconds));
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        ++m_idleWakeups;
        // Every wait ends early when a request touches the process, one
        // starts or goes, or the runner ends.
        const Clock::time_point seenUse = m_lastUse;
        // Holding the pointer keeps the old object alive, so a new process cannot get the same
        // address and pass for an unchanged one.
        const std::shared_ptr<platform::ChildProcess> seenProcess = m_process;
        const auto moved = [&] { return m_ending || m_lastUse != seenUse || m_process != seenProcess; };
        if (!m_process) {
            m_idleWake.wait(lock, moved); // nothing to stop until a request starts one
            continue;
        }
        // Counted from the latest use. With 60 s allowed and a use at 100 s it is 160 s; a use at
        // 130 s wakes the wait, and the next round gives 190 s.
        const Clock::time_point due = m_lastUse + idleFor;
        if (Clock::now() < due) {
            m_idleWake.wait_until(lock, due, moved);
            continue;
        }
        // stopIfIdle() takes m_requestMutex and then m_mutex, so holding m_mutex here would
        // reverse the lock order used by requests.
        lock.unlock();
        stopIfIdle(Clock::now());
        lock.lock();
        // Stopped, or kept by a request under way: either way the next check
        // waits for that to change, never for a deadline already past.
        m_idleWake.wait(lock, moved);
    }
}

// Returns true with a process that has reported itself ready, or false with a reason in failure.
// The caller must hold m_requestMutex, so two starts cannot overlap.
bool ResidentHarperRunner::ensureStarted(QString *failure)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_process && m_process->isRunning())
            return true;
    }
    // A process that ended by itself is still stored at this point; it is cleared before a new one
    // takes its place.
    dropProcess();
    if (!HarperBinaryLocation::isExecutableFile(m_options.binaryPath)) {
        *failure = QStringLiteral("harper binary not found at ") + m_options.binaryPath;
        return false;
    }
    // Each process gets its own channel, so late output of an old one cannot mix with the answers
    // of the new one.
    auto channel = std::make_shared<HarperOutputChannel>();
    platform::ChildProcess::Options options;
    options.executable = m_options.binaryPath;
    options.arguments = arguments();
    options.errorTailBytes = errorTailBytes;
    QString error;
    const Clock::time_point started = Clock::now();
    std::shared_ptr<platform::ChildProcess> process =
        platform::ChildProcessLauncher::shared().start(options, HarperOutputChannel::handler(channel), &error);
    if (!process) {
        *failure = QStringLiteral("failed to launch: ") + error;
        return false;
    }
    {
        const std::lock_guard lock(m_mutex);
        // Stored before the process is ready, so that stop() can find it, kill it and end the wait
        // below.
        m_process = process;
        m_channel = channel;
        // Counts launches, including those that never become ready.
        ++m_startCount;
    }
    m_idleWake.notify_all();
    const std::optional<QByteArray> ready = channel->takeLine(after(m_options.startDeadlineSeconds));
    const QJsonObject answer = ready ? QJsonDocument::fromJson(*ready).object() : QJsonObject();
    // An answer that is missing, no JSON object or without a true "ready" counts as a failed
    // start. The messages below tell apart a wrong answer, an early end and a process that is
    // silent but still running.
    if (!answer.value(QStringLiteral("ready")).toBool()) {
        if (ready)
            *failure = QStringLiteral("harper did not start: ") + strictUtf8(*ready);
        else if (process->waitForExit(1))
            *failure = QStringLiteral("harper ended before it was ready (status %1): %2")
                           .arg(exitCodeOf(*process))
                           .arg(strictUtf8(process->errorTail()).trimmed());
        else
            *failure = QStringLiteral("harper did not start within %1 s: %2")
                           .arg(m_options.startDeadlineSeconds)
                           .arg(strictUtf8(process->errorTail()).trimmed());
        dropProcess();
        return false;
    }
    const std::lock_guard lock(m_mutex);
    // Measured from before the launch to the ready line, and left unchanged by a failed start.
    m_lastStartSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    return true;
}

void ResidentHarperRunner::touch()
{
    {
        const std::lock_guard lock(m_mutex);
        m_lastUse = Clock::now();
    }
    // The watch thread has to work out its due time again from the new m_lastUse.
    m_idleWake.notify_all();
}

int ResidentHarperRunner::idleWatchWakeups() const
{
    const std::lock_guard lock(m_mutex);
    return m_idleWakeups;
}

HarperRunResult ResidentHarperRunner::lint(const QString &text)
{
    QJsonObject line;
    line.insert(QStringLiteral("text"), text);
    return request(line);
}

// Sends the texts as one line and expects one line back. The result always holds a value, even for
// a failure, so findingsOfEach does not fall back to single runs with this runner.
std::optional<HarperRunResult> ResidentHarperRunner::lintMany(const QStringList &texts)
{
    QJsonObject line;
    line.insert(QStringLiteral("texts"), QJsonArray::fromStringList(texts));
    return request(line);
}

HarperRunResult ResidentHarperRunner::request(const QJsonObject &requestObject)
{
    // Answers carry no identifier that is checked here; they belong to a request only because one
    // line goes out and one comes back before the next request.
    const std::lock_guard oneAtATime(m_requestMutex);
    touch();
    {
        const std::lock_guard lock(m_mutex);
        if (m_ending)
            return {-1, {}, QStringLiteral("harper was shut down")};
    }
    QString failure;
    if (!ensureStarted(&failure)) {
        // Runs with m_requestMutex held, so a slow callback delays further requests and stop() on
        // other threads.
        if (m_options.onStartFailure)
            m_options.onStartFailure(failure);
        return {-1, {}, failure};
    }
    std::shared_ptr<platform::ChildProcess> process;
    std::shared_ptr<HarperOutputChannel> channel;
    {
        // The lock covers only the copying. Holding it while waiting for the answer would block
        // isRunning() and keep stop() from waking this request.
        const std::lock_guard lock(m_mutex);
        process = m_process;
        channel = m_channel;
    }
    if (!process || !channel)
        return {-1, {}, QStringLiteral("harper was stopped")};
    const Clock::time_point deadline = after(m_options.requestDeadlineSeconds);
    // Compact JSON escapes line feeds inside the text, so the one added here is the only one and
    // marks the end of the request.
    const QByteArray line = QJsonDocument(requestObject).toJson(QJsonDocument::Compact) + '\n';
    const platform::ChildProcess::WriteResult written = process->write(line, secondsUntil(deadline));
    std::optional<QByteArray> answer;
    // After an incomplete write the process cannot have the whole line, so no answer is awaited.
    if (written == platform::ChildProcess::WriteResult::Written)
        answer = channel->takeLine(deadline);
    // Idle time counts from the end of the request, not its start, so a long check does not use it
    // up.
    touch();
    if (!answer) {
        // Hung, gone or stopped: replace it at the next request.
        const QString reason = strictUtf8(process->errorTail());
        // If the process were kept, a late answer to this request could be read as the answer to
        // the next one.
        dropProcess();
        return {-1, {}, QStringLiteral("harper gave no answer within %1 s %2").arg(m_options.requestDeadlineSeconds).arg(reason)};
    }
    // The process goes on running and has no exit code, so 0 marks a completed exchange for
    // completedReport.
    return {0, strictUtf8(*answer), {}};
}

// MARK: Reports

std::optional<std::vector<HarperFileReport>> parseHarperReport(const QString &json)
{
    // All or nothing: one entry with a missing or mistyped member rejects the whole report, so a
    // partial one is not taken for complete. An empty array is valid and gives an empty list,
    // which differs from none.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<HarperFileReport> reports;
    for (const QJsonValue &entry : document.array()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject object = entry.toObject();
        const QJsonValue file = object.value(QStringLiteral("file"));
        const std::optional<std::int64_t> count = integerOf(object.value(QStringLiteral("lint_count")));
        const QJsonValue lints = object.value(QStringLiteral("lints"));
        if (!file.isString() || !count || !lints.isArray())
            return std::nullopt;
        HarperFileReport report{file.toString(), *count, {}};
        for (const QJsonValue &lintValue : lints.toArray()) {
            if (!lintValue.isObject())
                return std::nullopt;
            const QJsonObject lint = lintValue.toObject();
            const QJsonValue rule = lint.value(QStringLiteral("rule"));
            const QJsonValue kind = lint.value(QStringLiteral("kind"));
            const QJsonValue span = lint.value(QStringLiteral("span"));
            const QJsonValue message = lint.value(QStringLiteral("message"));
            const QJsonValue suggestions = lint.value(QStringLiteral("suggestions"));
            if (!rule.isString() || !kind.isString() || !span.isObject() || !message.isString() || !suggestions.isArray())
                return std::nullopt;
            // These are positions in code points and are only checked for being integers here;
            // findingsOfReport compares them with the text.
            const std::optional<std::int64_t> start = integerOf(span.toObject().value(QStringLiteral("char_start")));
            const std::optional<std::int64_t> end = integerOf(span.toObject().value(QStringLiteral("char_end")));
            if (!start || !end)
                return std::nullopt;
            QStringList texts;
            for (const QJsonValue &suggestion : suggestions.toArray()) {
                if (!suggestion.isString())
                    return std::nullopt;
                texts.append(suggestion.toString());
            }
            report.lints.push_back({rule.toString(), kind.toString(), *start, *end, message.toString(), texts});
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

HarperCheckSource::HarperCheckSource(std::shared_ptr<HarperRunning> runner)
    : m_runner(std::move(runner))
{
}

// Takes the first suggestion with text in curly quotes. In "Use “its”" the quotes are at 4 and 8,
// so 3 characters from position 5 give "its". The last closing quote is used, which keeps inner
// quotes, and an empty pair gives an empty replacement instead of none.
std::optional<QString> HarperCheckSource::replacementOf(const QStringList &suggestions)
{
    for (const QString &suggestion : suggestions) {
        const qsizetype open = suggestion.indexOf(u'\u201c');
        const qsizetype close = suggestion.lastIndexOf(u'\u201d');
        if (open >= 0 && close > open)
            return suggestion.mid(open + 1, close - open - 1);
    }
    return std::nullopt;
}

// Maps positions through a table. For the letter a, one emoji and the letter b, the text has 4
// UTF-16 units, the table is 0, 1, 3, 4 and points is 3. A lint from 2 to 3 then covers units 3 to
// 4, the letter b.
std::vector<TextFinding> HarperCheckSource::findingsOfReport(const std::vector<HarperFileReport> &reports,
                                                             const QString &text)
{
    // UTF-16 offset of each code point, and of the end.
    std::vector<qsizetype> offsets;
    offsets.reserve(static_cast<std::size_t>(text.size()) + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        offsets.push_back(i);
        // A surrogate pair is one code point in two units, so its second half gets no entry; an
        // unpaired surrogate counts as a point of its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    offsets.push_back(text.size());
    const auto points = static_cast<std::int64_t>(offsets.size()) - 1;

    std::vector<TextFinding> findings;
    for (const HarperFileReport &report : reports) {
        for (const HarperLint &lint : report.lints) {
            // Drops only the lint whose span does not fit the text. An end equal to points is
            // allowed, because the table has an entry for the end of the text.
            if (lint.charStart < 0 || lint.charEnd < lint.charStart || lint.charEnd > points)
                continue;
            const qsizetype start = offsets[static_cast<std::size_t>(lint.charStart)];
            const qsizetype end = offsets[static_cast<std::size_t>(lint.charEnd)];
            const TextSpan span{start, end - start};
            const std::optional<QStringView> under = locate(span, text);
            if (!under)
                continue;
            // Grammar is the default for each kind not named below; a repetition under another
            // rule than RepeatedWords stays grammar too.
            FindingClass klass = FindingClass::grammar;
            if (lint.kind == QLatin1String("Spelling"))
                klass = FindingClass::spelling;
            else if (lint.kind == QLatin1String("Repetition") && lint.rule == QLatin1String("RepeatedWords"))
                klass = FindingClass::doubledWord;
            findings.push_back({span, klass, lint.message, replacementOf(lint.suggestions), QStringLiteral("harper"),
                                under->toString()});
        }
    }
    return findings;
}

namespace {

/// The report of a completed run; none for a failed run or unreadable output.
std::optional<std::vector<HarperFileReport>> completedReport(const HarperRunResult &result)
{
    // Exit codes 0 and 1 both stand for a completed run whose output is parsed; the runners' -1
    // and other codes do not.
    if (result.exitCode != 0 && result.exitCode != 1)
        return std::nullopt;
    return parseHarperReport(result.standardOutput);
}

} // namespace

// A failed run and a text without findings both give an empty list, so the caller cannot tell them
// apart here.
std::vector<TextFinding> HarperCheckSource::findings(const QString &text, TextCheckLanguage language) const
{
    if (language != TextCheckLanguage::en || !m_runner)
        return {};
    const std::optional<std::vector<HarperFileReport>> reports = completedReport(m_runner->lint(text));
    if (!reports)
        return {};
    return findingsOfReport(*reports, text);
}

std::vector<std::vector<TextFinding>> HarperCheckSource::findingsOfEach(const std::vector<QString> &texts,
                                                                       TextCheckLanguage language) const
{
    // With fewer than two texts there is nothing to combine, so the base class handles them.
    if (texts.size() < 2 || language != TextCheckLanguage::en || !m_runner)
        return TextCheckSource::findingsOfEach(texts, language);
    const std::optional<HarperRunResult> result =
        m_runner->lintMany(QStringList(texts.begin(), texts.end()));
    // None means that this runner offers no combined run. A combined run that failed does have a
    // value, and gives empty lists below instead of a second attempt text by text.
    if (!result)
        return TextCheckSource::findingsOfEach(texts, language);
    // Sized in advance, so the result has one entry per text even when the run failed.
    std::vector<std::vector<TextFinding>> found(texts.size());
    const std::optional<std::vector<HarperFileReport>> reports = completedReport(*result);
    // One element per text, in order; any other count cannot be matched to the texts.
    if (!reports || reports->size() != texts.size())
        return found;
    // Positions in a report count from the start of its own text, so each report is converted with
    // the text at the same index.
    for (std::size_t i = 0; i < texts.size(); ++i)
        found[i] = findingsOfReport({(*reports)[i]}, texts[i]);
    return found;
}

} // namespace ferrick::textcheck
