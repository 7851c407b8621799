#include "FerrickMedia/LiveAdapterProcesses.h"

#include "Platform/ChildProcessLauncher.h"
#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"

#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ferrick::media {

namespace {

constexpr double killAfterSeconds = 1.0;
constexpr double collectStepSeconds = 0.2;

class LiveStream final : public AdapterProcesses::Stream
{
public:
    explicit LiveStream(std::shared_ptr<platform::ChildProcess> child)
        : m_child(std::move(child))
    {
    }
    ~LiveStream() override { terminate(); }
    void terminate() override
    {
        if (!m_child)
            return;
        m_child->stopOutput();
        m_child->terminate(killAfterSeconds);
        m_child.reset();
    }

private:
    std::shared_ptr<platform::ChildProcess> m_child;
};

/// One command run; `child` and `done` are used on the main thread only.
struct CommandRun {
    std::shared_ptr<platform::ChildProcess> child;
    std::atomic<bool> finished{false};
    std::function<void(const AdapterCommandOutcome &)> done;
    platform::ScheduledTask timeout;
    std::mutex outputMutex;
    QByteArray output;       // guarded by outputMutex
    bool tooMuch = false;    // guarded by outputMutex
};

/// Main thread, once the command closed its standard output: waits off the
/// main thread for it to end and reports how it ended. A command that keeps
/// running with its output closed is looked at again in short steps (other
/// commands' endings are collected in between) until it ends or its time-out
/// ends it and reports.
void collectWhenEnded(platform::MainQueue &mainQueue, const std::weak_ptr<platform::SerialQueue> &collector,
                      const std::weak_ptr<bool> &alive, const std::shared_ptr<CommandRun> &run)
{
    const auto queue = collector.lock();
    if (!queue || !alive.lock() || !run->child || run->finished)
        return;
    queue->async([&mainQueue, collector, alive, run, child = run->child] {
        if (!alive.lock())
            return;
        if (!child->waitForExit(collectStepSeconds)) {
            mainQueue.post([&mainQueue, collector, alive, run] { collectWhenEnded(mainQueue, collector, alive, run); });
            return;
        }
        AdapterCommandOutcome outcome;
        if (const auto status = child->exitStatus(); status && status->kind == platform::ChildExitStatus::Kind::Exited)
            outcome.exitStatus = status->code;
        QStringDecoder decoder(QStringDecoder::Utf8);
        outcome.errorText = decoder.decode(child->errorTail());
        {
            std::lock_guard lock(run->outputMutex);
            outcome.tooMuchOutput = run->tooMuch;
            outcome.output = run->output;
        }
        mainQueue.post([alive, run, outcome] {
            if (!alive.lock() || run->finished.exchange(true))
                return;
            run->timeout.reset();
            run->done(outcome);
            run->child.reset();
        });
    });
}

} // namespace

LiveAdapterProcesses::LiveAdapterProcesses(platform::ChildProcessLauncher &launcher, platform::MainQueue &mainQueue)
    : m_launcher(launcher)
    , m_mainQueue(mainQueue)
    , m_collector(std::make_shared<platform::SerialQueue>(QStringLiteral("ondrel.media-commands")))
    , m_alive(std::make_shared<bool>(true))
{
}

LiveAdapterProcesses::~LiveAdapterProcesses()
{
    *m_alive = false;
}

std::unique_ptr<AdapterProcesses::Stream> LiveAdapterProcesses::startStream(
    const QString &program, const QStringList &arguments, std::function<void(const QByteArray &)> onChunk,
    std::function<void()> onEnd, QString *error)
{
    platform::ChildProcess::Options options;
    options.executable = program;
    options.arguments = arguments;
    options.errorTailBytes = 0;
    platform::MainQueue &mainQueue = m_mainQueue;
    std::weak_ptr<bool> alive = m_alive;
    auto child = m_launcher.start(
        options,
        [&mainQueue, alive, onChunk = std::move(onChunk), onEnd = std::move(onEnd)](const QByteArray &chunk) {
            // Each chunk is its own main-thread task, in arrival order.
            mainQueue.post([alive, chunk, onChunk, onEnd] {
                if (!alive.lock())
                    return;
                if (chunk.isEmpty())
                    onEnd();
                else
                    onChunk(chunk);
            });
        },
        error);
    if (!child)
        return nullptr;
    return std::make_unique<LiveStream>(std::move(child));
}

std::function<void()> LiveAdapterProcesses::runCommand(const QString &program, const QStringList &arguments,
                                                       CommandLimits limits,
                                                       std::function<void(const AdapterCommandOutcome &)> done,
                                                       QString *error)
{
    auto run = std::make_shared<CommandRun>();
    run->done = std::move(done);
    platform::ChildProcess::Options options;
    options.executable = program;
    options.arguments = arguments;
    platform::MainQueue &mainQueue = m_mainQueue;
    std::weak_ptr<platform::SerialQueue> collector = m_collector;
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<CommandRun> weakRun = run;
    const qsizetype cap = limits.maxOutputBytes;
    // The end of standard output usually means the command is ending: its exit
    // status and error text are collected off the main thread, then reported there.
    run->child = m_launcher.start(
        options,
        [&mainQueue, collector, alive, weakRun, cap](const QByteArray &chunk) {
            const auto run = weakRun.lock();
            if (!run)
                return;
            if (!chunk.isEmpty()) {
                if (cap <= 0)
                    return;
                std::lock_guard lock(run->outputMutex);
                if (run->tooMuch)
                    return;
                if (run->output.size() + chunk.size() <= cap) {
                    run->output.append(chunk);
                    return;
                }
                // Never cut and returned in part: the command is ended instead.
                run->tooMuch = true;
                run->output.clear();
                mainQueue.post([weakRun] {
                    if (const auto run = weakRun.lock(); run && run->child)
                        run->child->terminate(killAfterSeconds);
                });
                return;
            }
            // The end can come before start() has returned and run->child is set, so
            // the child is taken on the main thread (which sets it) and only then
            // waited for off it.
            mainQueue.post([&mainQueue, collector, alive, weakRun] {
                if (const auto run = weakRun.lock())
                    collectWhenEnded(mainQueue, collector, alive, run);
            });
        },
        error);
    if (!run->child)
        return {};
    // A hung player must not keep a helper per click alive.
    run->timeout = platform::ScheduledTask(
        m_mainQueue, m_mainQueue.postAfter(std::max(limits.timeoutSeconds, 0.0), [alive, run] {
            if (!alive.lock() || run->finished.exchange(true))
                return;
            run->child->terminate(killAfterSeconds);
            AdapterCommandOutcome outcome;
            outcome.timedOut = true;
            run->done(outcome);
            run->child.reset();
        }));
    return [weakRun] {
        const auto run = weakRun.lock();
        if (!run || run->finished.exchange(true))
            return;
        run->timeout.reset();
        if (run->child)
            run->child->terminate(killAfterSeconds);
        run->child.reset();
    };
}

} // namespace ferrick::media
