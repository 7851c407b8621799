/*
 * Sends audio pieces to a long-lived worker and reads its answers as lines of text. Pieces and
 * warm-ups become jobs on the serial queue, where exchange() gets a worker from readyHelper(),
 * writes the request and waits for the reply with the same id until a deadline. m_transport
 * belongs to that queue alone, while m_state mirrors the worker under a mutex so that shutdown()
 * can reach it from another thread. A successful exchange restarts the idle period, and a worker
 * that fails one is dropped so that the next piece gets a new one.
 */
#include "FerrickSTT/VoxworkerEngine.h"

#include "FerrickSTT/ProcessResidentTransport.h"
#include "FerrickSTT/ResidentParakeetWire.h"
#include "FerrickSTT/TranscriptCleaner.h"

#include "Platform/MainQueue.h"

#include <QFile>
#include <QStringView>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace ferrick::stt {

namespace {

constexpr std::size_t warmUpSamples = 16000; // one second of silence
constexpr double sampleRateHz = 16000;
constexpr double minReplySeconds = 10;

using SteadyClock = std::chrono::steady_clock;

// Negative once the deadline has passed.
double secondsUntil(SteadyClock::time_point deadline)
{
    return std::chrono::duration<double>(deadline - SteadyClock::now()).count();
}

SteadyClock::time_point deadlineAfter(double seconds)
{
    // The cast is needed because the clock counts in whole ticks, and fractional seconds do not
    // convert to those implicitly.
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

VoxworkerEngine::Idle VoxworkerEngine::Idle::real(platform::MainQueue &queue)
{
    Idle idle;
    idle.seconds = 600;
    idle.now = [] {
        return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
    };
    // The job keeps a reference to the queue, so the queue must outlive every copy of this policy.
    idle.schedule = [&queue](double delaySeconds, std::function<void()> job) {
        queue.postAfter(delaySeconds, std::move(job));
    };
    return idle;
}

std::shared_ptr<VoxworkerEngine> VoxworkerEngine::create(StartTransport startTransport, double startupSeconds,
                                                         Idle idle, platform::MainQueue &completionQueue,
                                                         ModelStamp modelStamp)
{
    // The constructor is private, so make_shared cannot be used. The engine must be held by a
    // shared_ptr, or weak_from_this() in scheduleIdleCheck() would give an empty pointer and the
    // idle check would never run.
    return std::shared_ptr<VoxworkerEngine>(new VoxworkerEngine(std::move(startTransport), startupSeconds,
                                                                std::move(idle), completionQueue,
                                                                std::move(modelStamp)));
}

QString VoxworkerEngine::stampOf(const ParakeetEngine::ModelFiles &files)
{
    QStringList parts;
    for (const QString &path : files.all()) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            // A missing file gets a text of its own, so the stamp changes when the file appears
            // later.
            parts.append(path + QStringLiteral(" missing"));
            continue;
        }
        // Gives, for example, "model.bin 2049:77 1024 1700000000.5": device and inode, size, then
        // seconds and nanoseconds. The nanoseconds are not padded, because the text is only
        // compared for equality. The inode reveals a file swapped for another of the same size and
        // time.
        parts.append(path + QLatin1Char(' ') + QString::number(quint64(info.st_dev)) + QLatin1Char(':')
                     + QString::number(quint64(info.st_ino)) + QLatin1Char(' ') + QString::number(qint64(info.st_size))
                     + QLatin1Char(' ') + QString::number(qint64(info.st_mtim.tv_sec)) + QLatin1Char('.')
                     + QString::number(qint64(info.st_mtim.tv_nsec)));
    }
    return parts.join(QLatin1Char('\n'));
}

std::shared_ptr<VoxworkerEngine> VoxworkerEngine::createForWorker(const QString &executable,
                                                                  const ParakeetEngine::ModelFiles &files,
                                                                  platform::MainQueue &mainQueue)
{
    constexpr int workerThreads = 4;
    constexpr double startupSeconds = 30;
    // The starter runs again for each new worker, so it holds its own copies of the path and the
    // file list.
    return create(
        [executable, files]() -> std::shared_ptr<ResidentTransport> {
            return ProcessResidentTransport::start(executable, files, workerThreads);
        },
        startupSeconds, Idle::real(mainQueue), mainQueue, [files] { return stampOf(files); });
}

VoxworkerEngine::VoxworkerEngine(StartTransport startTransport, double startupSeconds, Idle idle,
                                 platform::MainQueue &completionQueue, ModelStamp modelStamp)
    : m_startTransport(std::move(startTransport))
    , m_modelStamp(std::move(modelStamp))
    , m_startupSeconds(startupSeconds)
    , m_idle(std::move(idle))
    , m_completionQueue(completionQueue)
    , m_log(QStringLiteral("app.ferrick.stt"), QStringLiteral("resident"))
    , m_queue(QStringLiteral("app.ferrick.stt.resident"))
{
}

VoxworkerEngine::~VoxworkerEngine() = default;

void VoxworkerEngine::recognize(std::vector<float> samples, std::function<void(PieceRecognition)> completion)
{
    // The queue is drained before the engine's members go, so `this` outlives the task.
    m_queue.async([this, samples = std::move(samples), completion = std::move(completion)]() mutable {
        PieceRecognition result = exchange(samples);
        if (completion)
            m_completionQueue.post([completion = std::move(completion), result] { completion(result); });
    });
}

void VoxworkerEngine::warmUp(std::function<void()> completion)
{
    m_queue.async([this, completion = std::move(completion)]() mutable {
        // A worker that has stopped is not touched here; exchange() goes through readyHelper(),
        // which drops it and starts another.
        if (m_transport && m_transport->isRunning())
            touch();
        else
            exchange(std::vector<float>(warmUpSamples, 0.0f));
        // Posted whether or not the warm-up succeeded; a failure shows only in lastFailure().
        if (completion)
            m_completionQueue.post(std::move(completion));
    });
}

void VoxworkerEngine::shutdown()
{
    std::shared_ptr<ResidentTransport> taken;
    {
        std::lock_guard lock(m_stateMutex);
        // Taking the pointer out under the lock means that a second shutdown() does not end the
        // same worker again, and the lock is not held during terminate().
        taken = std::exchange(m_state.running, nullptr);
    }
    if (taken)
        taken->terminate();
    // m_transport may be touched on the queue only, so it is cleared by a job. Pieces queued
    // earlier may have started another worker by then, and the comparison keeps that one.
    m_queue.async([this, taken] {
        if (!taken || m_transport == taken)
            m_transport.reset();
    });
}

std::optional<QString> VoxworkerEngine::lastFailure() const
{
    std::lock_guard lock(m_stateMutex);
    return m_state.failure;
}

void VoxworkerEngine::waitUntilQueueIsIdle()
{
    // The queue is serial, so this empty job runs after all earlier ones. Their completions are
    // only posted by then and may not have run yet.
    m_queue.sync([] {});
}

void VoxworkerEngine::fail(const QString &text)
{
    m_log.error(text);
    std::lock_guard lock(m_stateMutex);
    m_state.failure = text;
}

std::shared_ptr<ResidentTransport> VoxworkerEngine::readyHelper()
{
    if (m_transport) {
        if (m_transport->isRunning())
            return m_transport;
        drop(m_transport);
    }

    // A model that failed to load fails the same way until its files change:
    // starting (and aborting) a worker for every piece would gain nothing.
    const QString stamp = m_modelStamp ? m_modelStamp() : QString();
    if (m_unloadable) {
        // The remembered reason is stored directly instead of through fail(), so the error is not
        // logged again for every piece.
        if (m_unloadable->stamp == stamp) {
            std::lock_guard lock(m_stateMutex);
            m_state.failure = m_unloadable->failure;
            return nullptr;
        }
        m_log.notice(QStringLiteral("the model files changed — trying to load them again"));
        m_unloadable.reset();
    }

    std::shared_ptr<ResidentTransport> worker = m_startTransport ? m_startTransport() : nullptr;
    if (!worker) {
        fail(QStringLiteral("the resident helper could not be started"));
        return nullptr;
    }
    {
        // Set before the wait, so that shutdown() can end a worker still loading.
        std::lock_guard lock(m_stateMutex);
        m_state.running = worker;
    }

    const auto deadline = deadlineAfter(m_startupSeconds);
    for (;;) {
        // The wait is clamped at zero, as the time left may be negative. Lines other than "READY"
        // are skipped and do not extend the deadline, which is fixed before the loop.
        const std::optional<QString> line = worker->readLine(std::max(0.0, secondsUntil(deadline)));
        if (!line)
            break;
        if (*line == QLatin1String("READY")) {
            m_transport = worker;
            std::lock_guard lock(m_stateMutex);
            m_state.running = worker;
            return worker;
        }
    }

    {
        std::lock_guard lock(m_stateMutex);
        // shutdown() may already have emptied this entry.
        if (m_state.running == worker)
            m_state.running.reset();
    }
    if (worker->isRunning()) {
        fail(QStringLiteral("the resident helper: no READY in %1 s. %2")
                 .arg(static_cast<long long>(m_startupSeconds))
                 .arg(worker->diagnostics()));
    } else {
        const QString failure = QStringLiteral("the resident helper exited before READY. %1").arg(worker->diagnostics());
        fail(failure);
        // Only this exit status blocks further starts, and only with a stamp, since without one
        // nothing could show that the files had changed.
        if (m_modelStamp && worker->exitCode() == unloadableModelExitCode) {
            // The stamp was taken before the worker started. If the files are replaced during
            // loading, the next stamp differs and the model is tried again.
            m_unloadable = Unloadable{stamp, QStringLiteral("the model cannot be loaded; not trying again until its "
                                                            "files change. ")
                                                 + failure};
            m_log.notice(QStringLiteral("the model cannot be loaded; not starting the resident helper again until "
                                        "its files change"));
        }
    }
    worker->terminate();
    return nullptr;
}

PieceRecognition VoxworkerEngine::exchange(const std::vector<float> &samples)
{
    const std::shared_ptr<ResidentTransport> worker = readyHelper();
    if (!worker)
        return PieceRecognition::failure();

    const std::uint32_t id = m_nextID++; // wraps to 0 after 4294967295 by design

    // A count beyond 32 bits cannot be framed at all; the worker would refuse
    // anything above its own limit long before that.
    const bool frameable = samples.size() <= std::numeric_limits<std::uint32_t>::max();
    if (!frameable || !worker->write(ResidentParakeetWire::request(id, samples))) {
        fail(QStringLiteral("the resident helper did not take a piece \u2014 replacing it. %1").arg(worker->diagnostics()));
        drop(worker);
        return PieceRecognition::failure();
    }

    // Twice the length of the audio, but at least 10 s: 16000 samples (1 s) get 10 s, 160000
    // samples (10 s) get 20 s. The two rules meet at 5 s of audio.
    const double replySeconds = std::max(2.0 * double(samples.size()) / sampleRateHz, minReplySeconds);
    const auto deadline = deadlineAfter(replySeconds);
    for (;;) {
        const double left = secondsUntil(deadline);
        if (left <= 0)
            break;
        const std::optional<QString> line = worker->readLine(left);
        if (!line)
            break;
        const std::optional<ResidentParakeetWire::Reply> reply = ResidentParakeetWire::reply(*line);
        // Lines that are not replies, and replies to other requests, are skipped while the same
        // deadline runs on.
        if (!reply || reply->id != id)
            continue;
        {
            std::lock_guard lock(m_stateMutex);
            m_state.failure.reset();
        }
        touch();
        const std::optional<QString> text = TranscriptCleaner::clean(reply->text);
        // A reply with nothing left after cleaning counts as silence, not as a failure, and the
        // worker is kept.
        return text ? PieceRecognition::text(*text) : PieceRecognition::silence();
    }

    const QString reason = worker->isRunning()
        ? QStringLiteral("gave no answer in %1 s").arg(static_cast<long long>(replySeconds))
        : QStringLiteral("exited while a piece was in flight");
    fail(QStringLiteral("the resident helper %1 \u2014 replacing it. %2").arg(reason, worker->diagnostics()));
    drop(worker);
    return PieceRecognition::failure();
}

void VoxworkerEngine::drop(const std::shared_ptr<ResidentTransport> &worker)
{
    // Without this copy, resetting m_transport would also empty `worker`, and the check on
    // m_state.running below would compare with null.
    const std::shared_ptr<ResidentTransport> keep = worker; // `worker` may be m_transport itself
    keep->terminate();
    if (m_transport == keep)
        m_transport.reset();
    std::lock_guard lock(m_stateMutex);
    if (m_state.running == keep)
        m_state.running.reset();
}

void VoxworkerEngine::touch()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_state.lastUse = m_idle.now();
    }
    // At most one check is pending. Later uses only move lastUse, and the pending check reads it
    // when it runs.
    if (!m_idleCheckScheduled) {
        m_idleCheckScheduled = true;
        scheduleIdleCheck(m_idle.seconds);
    }
}

void VoxworkerEngine::scheduleIdleCheck(double delaySeconds)
{
    std::weak_ptr<VoxworkerEngine> weak = weak_from_this();
    m_idle.schedule(delaySeconds, [weak] {
        // The job on the engine's queue gets a raw pointer, so it never holds the last reference;
        // otherwise the engine could be destroyed on the very queue its destructor has to drain
        // and join.
        if (const std::shared_ptr<VoxworkerEngine> engine = weak.lock())
            engine->m_queue.async([raw = engine.get()] { raw->idleCheck(); });
    });
}

void VoxworkerEngine::idleCheck()
{
    double lastUse;
    {
        std::lock_guard lock(m_stateMutex);
        lastUse = m_state.lastUse;
    }
    const double elapsed = m_idle.now() - lastUse;
    if (elapsed < m_idle.seconds) {
        // Waits only for the remainder. With a 600 s limit, first use at 0 and another at 400, the
        // check at 600 finds 200 s elapsed and comes back after 400 s, at 1000.
        scheduleIdleCheck(m_idle.seconds - elapsed);
        return;
    }
    // Cleared even when there is no worker to drop, so that the next touch() schedules a new
    // check.
    m_idleCheckScheduled = false;
    if (m_transport) {
        m_log.notice(QStringLiteral("the resident helper has been idle for %1 s \u2014 letting it go")
                         .arg(static_cast<long long>(elapsed)));
        drop(m_transport);
    }
}

} // namespace ferrick::stt
