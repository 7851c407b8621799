/*
 * Answers each recording through one server process that stays loaded between calls. Public calls
 * that need an answer hop onto the serial queue, where exchange() gets a server from
 * readyServer(), sends the audio and turns the reply into a result. The queue's own view of the
 * server is m_server; m_running is the same server as seen under m_mutex, so shutdown() can end it
 * without waiting for the queue. Each shutdown() also raises m_generation, which tells a start
 * still under way that it was overtaken. Idle checks come back from a foreign thread through Guard
 * and are queued like other work.
 */
#include "FerrickSTT/WhisperResidentEngine.h"

#include "FerrickSTT/ParakeetSlicing.h"
#include "FerrickSTT/TranscriptCleaner.h"
#include "FerrickSTT/WhisperLanguageCatalog.h"
#include "FerrickSTT/WhisperPrompt.h"
#include "Platform/Logger.h"
#include "Platform/SerialQueue.h"

#include <QFile>

namespace ferrick::stt {

namespace {

const QString letGo = QStringLiteral("the Whisper server was let go while it was starting");

} // namespace

/// Lets scheduled idle steps reach the engine only while it exists.
struct WhisperResidentEngine::Guard {
    // Held while an idle step queues its check, so the destructor cannot pass its first block, and
    // so cannot destroy the queue, in the middle of that.
    std::mutex mutex;
    WhisperResidentEngine *engine = nullptr;
};

WhisperResidentEngine::WhisperResidentEngine(StartServer startServer, double startupSeconds, WhisperWatchdog watchdog,
                                             Idle idle)
    : m_startServer(std::move(startServer))
    , m_startupSeconds(startupSeconds)
    , m_watchdog(watchdog)
    , m_idle(std::move(idle))
    , m_guard(std::make_shared<Guard>())
    , m_queue(std::make_unique<platform::SerialQueue>(QStringLiteral("app.ferrick.stt.whisper-resident")))
{
    m_guard->engine = this;
}

WhisperResidentEngine::~WhisperResidentEngine()
{
    {
        std::lock_guard lock(m_guard->mutex);
        m_guard->engine = nullptr;
    }
    shutdown();
    // Waits for the jobs still queued. Such a job may call touch(), but the step it schedules
    // finds a null engine in the guard. Afterwards m_server can be read here without the queue.
    m_queue.reset();
    if (m_server)
        m_server->terminate();
}

void WhisperResidentEngine::setFailure(std::optional<QString> text)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(text);
}

std::optional<QString> WhisperResidentEngine::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void WhisperResidentEngine::drop(const std::shared_ptr<WhisperServing> &server)
{
    if (!server)
        return;
    server->terminate();
    if (m_server == server)
        m_server.reset();
    std::lock_guard lock(m_mutex);
    if (m_running == server)
        m_running.reset();
}

// Returns the live server, or starts one and waits for it; null means failure() holds the reason.
// Runs on the queue only. With portAttempts at 3, a lost port on attempts 1 and 2 leads to another
// start, and on attempt 3 to a failure.
std::shared_ptr<WhisperServing> WhisperResidentEngine::readyServer()
{
    if (m_server) {
        if (m_server->isAlive())
            return m_server;
        drop(m_server);
    }
    for (int attempt = 1;; ++attempt) {
        std::uint64_t generation;
        {
            // Read before the start, so that a shutdown() during m_startServer() shows up as a
            // changed number.
            std::lock_guard lock(m_mutex);
            generation = m_generation;
        }
        auto server = m_startServer ? m_startServer() : nullptr;
        if (!server) {
            setFailure(QStringLiteral("the Whisper server could not be started"));
            return nullptr;
        }
        {
            // Comparing and publishing happen under one lock: a shutdown() either came earlier and
            // changed the generation, or comes later and finds the server in m_running.
            std::unique_lock lock(m_mutex);
            if (m_generation != generation) {
                // Unlocked first because setFailure() takes the same non-recursive mutex and would
                // deadlock.
                lock.unlock();
                server->terminate();
                setFailure(letGo);
                return nullptr;
            }
            m_running = server;
        }
        // The wait holds no lock, so shutdown() can take and terminate the server meanwhile; the
        // check that follows notices this.
        const bool ready = server->waitUntilReady(m_startupSeconds) && server->isAlive();
        bool current;
        {
            std::lock_guard lock(m_mutex);
            current = m_generation == generation && m_running == server;
        }
        if (!current) {
            drop(server);
            setFailure(letGo);
            return nullptr;
        }
        if (ready) {
            m_server = server;
            return server;
        }
        drop(server);
        // Another program bound the port between its choice and the server's
        // own bind: try again on a fresh port.
        if (server->lostItsPort() && attempt < portAttempts) {
            platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("resident"))
                .error(QStringLiteral("whisper-server lost its port to another program — starting again"));
            continue;
        }
        setFailure(QStringLiteral("the Whisper server did not become ready. ") + server->diagnostics());
        return nullptr;
    }
}

// Notes the time of use and makes sure one idle check is pending. Further uses only move
// m_lastUse; the pending check works out the rest.
void WhisperResidentEngine::touch()
{
    {
        std::lock_guard lock(m_mutex);
        m_lastUse = m_idle.now ? m_idle.now() : 0;
    }
    if (m_idleCheckScheduled || !m_idle.schedule)
        return;
    m_idleCheckScheduled = true;
    std::weak_ptr<Guard> guard = m_guard;
    m_idle.schedule(m_idle.seconds, [guard] {
        const auto alive = guard.lock();
        if (!alive)
            return;
        std::lock_guard lock(alive->mutex);
        if (alive->engine)
            alive->engine->m_queue->async([engine = alive->engine] { engine->idleCheck(); });
    });
}

// Releases the server, or sleeps for the time still missing. With 600 seconds, a use at 0 and
// another at 400, the check at 600 sees 200 idle seconds and runs again after 400 more, at 1000.
void WhisperResidentEngine::idleCheck()
{
    double idleTime;
    {
        std::lock_guard lock(m_mutex);
        idleTime = (m_idle.now ? m_idle.now() : 0) - m_lastUse;
    }
    if (idleTime >= m_idle.seconds) {
        m_idleCheckScheduled = false;
        if (m_server)
            drop(m_server);
        return;
    }
    std::weak_ptr<Guard> guard = m_guard;
    m_idle.schedule(m_idle.seconds - idleTime, [guard] {
        const auto alive = guard.lock();
        if (!alive)
            return;
        std::lock_guard lock(alive->mutex);
        if (alive->engine)
            alive->engine->m_queue->async([engine = alive->engine] { engine->idleCheck(); });
    });
}

// An answer or a refusal leaves the server loaded and restarts its idle time; a timeout or an exit
// drops it, so the next call starts a new one.
WhisperResidentResult WhisperResidentEngine::exchange(const QByteArray &wav, const QString &language,
                                                      const std::optional<QString> &prompt, double audioSeconds)
{
    const auto server = readyServer();
    if (!server) {
        const auto reason = failure();
        return WhisperResidentResult::unavailable(reason && !reason->isEmpty() ? *reason
                                                                               : QStringLiteral("no Whisper server"));
    }
    WhisperWatchdog ceiling = m_watchdog;
    const double deadline = ceiling.ceilingSeconds(audioSeconds);
    const WhisperServerReply reply = server->infer(wav, language, prompt, deadline);
    if (const auto *answer = std::get_if<WhisperServerReply::Answer>(&reply.value)) {
        setFailure(std::nullopt);
        touch();
        const auto code = answer->language ? WhisperLanguageCatalog::codeForName(*answer->language) : std::nullopt;
        // The prompt is passed along so that a transcript which merely echoes it becomes silence.
        const auto outcome = transcriptOutcome(TranscriptCleaner::clean(answer->text), prompt);
        return WhisperResidentResult::answer({outcome, code});
    }
    if (const auto *failed = std::get_if<WhisperServerReply::Failed>(&reply.value)) {
        touch();
        const QString text = QStringLiteral("the Whisper server refused inference: ") + failed->reason;
        setFailure(text);
        return WhisperResidentResult::unavailable(text);
    }
    if (std::holds_alternative<WhisperServerReply::TimedOut>(reply.value)) {
        setFailure(QStringLiteral("the Whisper server did not answer before the deadline"));
        drop(server);
        return WhisperResidentResult::timedOut();
    }
    drop(server);
    const QString text = QStringLiteral("the Whisper server exited during inference. ") + server->diagnostics();
    setFailure(text);
    return WhisperResidentResult::unavailable(text);
}

WhisperResidentResult WhisperResidentEngine::transcribe(const QString &wavPath, const STTLanguage &language,
                                                        const std::optional<QString> &prompt, double audioSeconds)
{
    // Read on the caller's thread before queueing: an unreadable file neither occupies the queue
    // nor starts a server.
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString text = QStringLiteral("the Whisper WAV could not be read");
        setFailure(text);
        return WhisperResidentResult::unavailable(text);
    }
    const QByteArray wav = file.readAll();
    return m_queue->sync([&] { return exchange(wav, language.argument(), prompt, audioSeconds); });
}

void WhisperResidentEngine::warm(bool refresh)
{
    if (!refresh && m_server && m_server->isAlive()) {
        touch();
        return;
    }
    // 32000 zero bytes are 16000 two-byte samples, one second at 16 kHz, which matches the 1.0
    // given as length.
    const QByteArray silence = ParakeetSlicing::canonicalHeader(16000) + QByteArray(32000, '\0');
    const auto result = exchange(silence, QStringLiteral("auto"), std::nullopt, 1.0);
    // A refusal leaves m_server set; a server that cannot even take silence is not kept for real
    // recordings.
    if (std::holds_alternative<WhisperResidentResult::Unavailable>(result.value) && m_server)
        drop(m_server);
}

void WhisperResidentEngine::warmUp()
{
    m_queue->sync([this] { warm(false); });
}

void WhisperResidentEngine::refreshAfterSleep()
{
    m_queue->sync([this] { warm(true); });
}

void WhisperResidentEngine::shutdown()
{
    std::shared_ptr<WhisperServing> taken;
    {
        std::lock_guard lock(m_mutex);
        taken = std::move(m_running);
        m_running.reset();
        // Raised even when nothing is running, since a start may be under way that has not reached
        // m_running yet.
        ++m_generation;
    }
    if (!taken)
        return;
    taken->terminate();
    // m_server belongs to the queue, so it is cleared there, and only if no newer server has
    // replaced it.
    if (m_queue)
        m_queue->async([this, taken] {
            if (m_server == taken)
                m_server.reset();
        });
}

} // namespace ferrick::stt
