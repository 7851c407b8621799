/*
 * Runs one short conversation with a child process over its standard input and output, one JSON
 * object per line, and turns the second answer into a rate-limit snapshot or a failure kind. The
 * output callback fills a mutex-guarded buffer, the fetching thread drains it while waiting for an
 * answer by id, and another thread may cancel at any moment by killing the child. The order is
 * fixed: launch under the cancellation object, initialize and wait, announce and request, wait
 * again, then end and reap the child before its pointer is withdrawn and the object destroyed.
 */
#include "FerrickLimits/LiveCodexAppServerFetcher.h"

#include "FerrickLimits/CodexAppServerRateLimitsParser.h"
#include "FerrickLimits/LimitsFiles.h"
#include "Platform/ChildProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <chrono>
#include <condition_variable>
#include <csignal>

namespace ferrick::limits {

using platform::ChildProcess;

// The signal is sent while the lock is held, so forgetChild() cannot withdraw the pointer between
// the test and the use. The flag stays set, which is how the waiting thread learns of the cancel.
void CodexAppServerCancellation::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_child)
        m_child->sendSignal(SIGKILL);
}

bool CodexAppServerCancellation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// Must run before the child object is destroyed; a later cancel() then sets the flag and signals
// nothing.
void CodexAppServerCancellation::forgetChild()
{
    std::lock_guard lock(m_mutex);
    m_child = nullptr;
}

namespace {

using Clock = std::chrono::steady_clock;

/// Writes to the child's pipe give up after this long: the lines are small, so
/// a pipe that stays full means the child does not read.
constexpr double writeTimeoutSeconds = 2.0;
/// The wait loop wakes at least this often to notice a cancel and the deadline.
constexpr auto waitSlice = std::chrono::milliseconds(50);

/// Standard output as the reader thread delivers it.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    // Output not yet taken by the Receiver, which empties it on every pass of its loop.
    QByteArray pending;
    bool ended = false;
    bool overflowed = false;
};

// Closed covers every end without an answer except the time-out: end of output, too much output,
// and a cancel.
enum class AnswerKind { Line, TimedOut, Closed };

struct Answer {
    AnswerKind kind = AnswerKind::Closed;
    QByteArray line;
};

bool isAnswerTo(const QByteArray &line, qint64 id)
{
    const auto object = LimitsFiles::parseObject(line);
    if (!object)
        return false;
    const QJsonValue value = object->value(QStringLiteral("id"));
    // A message without an id, such as a notification, and one whose id is a string ("1") are both
    // passed over here.
    if (!value.isDouble())
        return false;
    std::optional<qint64> number;
    return LimitsFiles::optionalInteger(*object, QStringLiteral("id"), number) && number == id;
}

/// One session's receive buffer, kept across both waits.
class Receiver
{
public:
    explicit Receiver(std::shared_ptr<Received> received)
        : m_received(std::move(received))
    {
    }

    // Returns the first complete line that answers `id` and drops the other lines before it. Bytes
    // after that line stay in the buffer for the next call. A zero or negative time-out still
    // makes one pass over what has already arrived.
    Answer answer(qint64 id, double timeoutSeconds, const CodexAppServerCancellation &cancellation)
    {
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
        for (;;) {
            if (cancellation.isCancelled())
                return {AnswerKind::Closed, {}};
            bool ended = false;
            bool overflowed = false;
            {
                // The lock covers just the hand-over, so parsing does not hold up the output
                // callback.
                std::lock_guard lock(m_received->mutex);
                m_buffer += m_received->pending;
                m_received->pending.clear();
                ended = m_received->ended;
                overflowed = m_received->overflowed;
            }
            // Complete lines first: one already buffered counts even after the deadline.
            for (qsizetype newline = m_buffer.indexOf('\n', m_searched); newline >= 0;
                 newline = m_buffer.indexOf('\n', m_searched)) {
                const QByteArray line = m_buffer.left(newline);
                m_buffer.remove(0, newline + 1);
                m_searched = 0;
                if (isAnswerTo(line, id))
                    return {AnswerKind::Line, line};
            }
            // No line break lies before this point, so the next search starts at the new bytes:
            // with 5 bytes of an unfinished line buffered, it resumes at index 5. Removing a line
            // resets it to 0 because the remaining bytes move to the front.
            m_searched = m_buffer.size();
            // Tested after the lines, so an answer written just before the child exits still
            // counts. An unfinished last line is discarded.
            if (overflowed || m_buffer.size() > LiveCodexAppServerFetcher::maxBufferedBytes || ended)
                return {AnswerKind::Closed, {}};
            const auto now = Clock::now();
            if (now >= deadline)
                return {AnswerKind::TimedOut, {}};
            std::unique_lock lock(m_received->mutex);
            // The condition is checked under the lock before sleeping, so a chunk that arrived
            // since the hand-over ends the wait at once. cancel() does not notify this condition;
            // the slice bounds the delay. With 20 ms left to the deadline the wait is 20 ms, not
            // 50.
            m_received->changed.wait_until(lock, std::min(deadline, now + waitSlice), [&] {
                return !m_received->pending.isEmpty() || m_received->ended || m_received->overflowed;
            });
        }
    }

private:
    std::shared_ptr<Received> m_received;
    QByteArray m_buffer;
    qsizetype m_searched = 0;
};

/// The termination sequence: end of input, the grace, SIGTERM, the grace
/// again, SIGKILL, then wait until the child has been reaped. The same for
/// what it started and left behind: SIGTERM to its group, SIGKILL after the grace.
void finish(ChildProcess &child, double grace)
{
    grace = std::max(0.0, grace);
    child.closeInput();
    // With a grace of 2 seconds, SIGTERM comes after 2 and SIGKILL after 4; a child that leaves on
    // end of input gets neither.
    if (!child.waitForExit(grace)) {
        child.sendSignal(SIGTERM);
        if (!child.waitForExit(grace)) {
            child.sendSignal(SIGKILL);
            // Has no upper limit: the caller destroys the child object next, so this returns only
            // once the exit has been seen.
            while (!child.waitForExit(1.0))
                child.sendSignal(SIGKILL);
        }
    }
    // Runs even when the child left by itself, since processes it started may still be alive in
    // its group.
    child.endGroup(grace);
}

// Matches parts of words regardless of case: "Unauthorized" is caught by "auth". Both "log in" and
// "login" are listed because neither contains the other.
bool namesSignInProblem(const QString &message)
{
    const QString lower = message.toLower();
    for (const char *word : {"auth", "sign", "log in", "login", "credential"}) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace

QStringList LiveCodexAppServerFetcher::defaultArguments()
{
    return {QStringLiteral("-s"), QStringLiteral("read-only"), QStringLiteral("-a"), QStringLiteral("never"),
            QStringLiteral("app-server")};
}

LiveCodexAppServerFetcher::LiveCodexAppServerFetcher(QStringList arguments, double initializeTimeout,
                                                     double requestTimeout, double terminationGrace,
                                                     QString clientVersion)
    : m_arguments(std::move(arguments))
    , m_initializeTimeout(initializeTimeout)
    , m_requestTimeout(requestTimeout)
    , m_terminationGrace(terminationGrace)
    , m_clientVersion(std::move(clientVersion))
{
}

// The compact form keeps the object on one line, which the exchange relies on because a line break
// ends a message. The id 1 is the one run() waits for first.
QByteArray LiveCodexAppServerFetcher::initializeRequest() const
{
    const QJsonObject clientInfo{{QStringLiteral("name"), QStringLiteral("ondrel")},
                                 {QStringLiteral("title"), QStringLiteral("Ondrel")},
                                 {QStringLiteral("version"), m_clientVersion}};
    const QJsonObject request{{QStringLiteral("id"), 1},
                              {QStringLiteral("method"), QStringLiteral("initialize")},
                              {QStringLiteral("params"), QJsonObject{{QStringLiteral("clientInfo"), clientInfo}}}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

CodexAppServerFetchResult LiveCodexAppServerFetcher::fetch(const QString &executable, double measuredAt,
                                                           CodexAppServerCancellation &cancellation)
{
    CodexAppServerFetchResult result = run(executable, measuredAt, cancellation);
    // A cancel kills the child, which run() may see as closed output or a failed write. The flag
    // is checked last so that it outranks those failures, and even a snapshot that was already
    // read.
    if (cancellation.isCancelled())
        return CodexAppServerFailure::Cancelled;
    return result;
}

CodexAppServerFetchResult LiveCodexAppServerFetcher::run(const QString &executable, double measuredAt,
                                                         CodexAppServerCancellation &cancellation) const
{
    if (cancellation.isCancelled())
        return CodexAppServerFailure::Cancelled;

    auto received = std::make_shared<Received>();
    // Holds its own reference to the buffer, so the buffer lives as long as the callback does. An
    // empty chunk marks the end of output. The size is tested before appending, so the pending
    // bytes can pass the cap by at most one chunk.
    const auto onOutput = [received](const QByteArray &chunk) {
        {
            std::lock_guard lock(received->mutex);
            if (chunk.isEmpty())
                received->ended = true;
            else if (received->pending.size() > maxBufferedBytes)
                received->overflowed = true; // dropped: the session gives up anyway
            else
                received->pending += chunk;
        }
        received->changed.notify_all();
    };

    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = m_arguments;
    options.killWhenParentDies = true;
    options.ownProcessGroup = true; // its own children end with the session
    options.errorTailBytes = 0; // standard error is discarded
    std::unique_ptr<ChildProcess> child;
    bool launchFailed = false;
    // Launching inside start() registers the child with the cancellation object as part of the
    // launch. launchFailed stays false if the lambda does not run, so `started` has to be tested
    // first; the exchange below dereferences the child.
    const bool started = cancellation.start([&]() -> ChildProcess * {
        child = ChildProcess::start(options, onOutput);
        launchFailed = !child;
        return child.get();
    });
    if (!started)
        return CodexAppServerFailure::Cancelled;
    if (launchFailed)
        return CodexAppServerFailure::CouldNotLaunch;

    // A lambda, so that each early return still passes through the termination steps below.
    const auto exchange = [&]() -> CodexAppServerFetchResult {
        Receiver receiver(received);
        const auto send = [&](const QByteArray &line) {
            return child->write(line + '\n', writeTimeoutSeconds) == ChildProcess::WriteResult::Written;
        };
        if (!send(initializeRequest()))
            return CodexAppServerFailure::NoUsableAnswer;
        const Answer initialized = receiver.answer(1, m_initializeTimeout, cancellation);
        if (initialized.kind == AnswerKind::TimedOut)
            return CodexAppServerFailure::InitializeTimedOut;
        if (initialized.kind == AnswerKind::Closed)
            return CodexAppServerFailure::NoUsableAnswer;
        const auto initObject = LimitsFiles::parseObject(initialized.line);
        if (!initObject || initObject->contains(QStringLiteral("error"))
            || !initObject->value(QStringLiteral("result")).isObject())
            return CodexAppServerFailure::NoUsableAnswer;

        // The first message carries no id and gets no answer to wait for; the request with id 2
        // can follow directly.
        if (!send(QByteArrayLiteral("{\"method\":\"initialized\"}"))
            || !send(QByteArrayLiteral("{\"id\":2,\"method\":\"account/rateLimits/read\"}")))
            return CodexAppServerFailure::NoUsableAnswer;
        const Answer limits = receiver.answer(2, m_requestTimeout, cancellation);
        if (limits.kind == AnswerKind::TimedOut)
            return CodexAppServerFailure::RequestTimedOut;
        if (limits.kind == AnswerKind::Closed)
            return CodexAppServerFailure::NoUsableAnswer;
        const auto answer = LimitsFiles::parseObject(limits.line);
        // An absent error, or one that is not an object, leaves the decision to the parser below.
        // An error whose message is not a string matches no sign-in word and ends as
        // NoUsableAnswer.
        const QJsonValue error = answer ? answer->value(QStringLiteral("error")) : QJsonValue();
        if (error.isObject()) {
            const QJsonValue message = error.toObject().value(QStringLiteral("message"));
            return namesSignInProblem(message.isString() ? message.toString() : QString())
                       ? CodexAppServerFailure::NotSignedIn
                       : CodexAppServerFailure::NoUsableAnswer;
        }
        if (auto snapshot = CodexAppServerRateLimitsParser::snapshot(limits.line, 2, measuredAt))
            return *snapshot;
        return CodexAppServerFailure::NoUsableAnswer;
    };

    const CodexAppServerFetchResult result = exchange();
    // The child stays registered during the termination, so a cancel can still kill it and cut the
    // grace short. The pointer is withdrawn before reset() frees the object, otherwise cancel()
    // could use a dangling pointer.
    finish(*child, m_terminationGrace);
    cancellation.forgetChild();
    child.reset();
    return result;
}

} // namespace ferrick::limits
