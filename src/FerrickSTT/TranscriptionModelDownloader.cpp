/*
 * Downloads speech models, checks and installs them, and tells listeners how each one is doing.
 * download() stages a file through a ModelTransfer; its callbacks hop to the main queue, where
 * arrived() hands the file to the serial install queue, and conclude() brings the outcome back to
 * the main queue. m_tasks holds the registered transfers and m_installing the ids being installed;
 * together they keep a model from being fetched twice at once. Each transfer has a generation
 * number, so late reports from a dropped one cannot disturb its successor.
 */
#include "FerrickSTT/TranscriptionModelDownloader.h"

#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/ModelTransfer.h"
#include "FerrickSTT/WhisperModelCatalog.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace ferrick::stt {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("stt.models"));
    return logger;
}

} // namespace

// One registered transfer with its staged file. Posted callbacks compare the generation, because
// the same id may belong to a newer transfer by the time they run.
struct TranscriptionModelDownloader::Task {
    std::uint64_t generation = 0;
    QString staged;
    std::unique_ptr<ModelTransfer> transfer;
};

TranscriptionModelDownloader::TranscriptionModelDownloader(Options options, platform::MainQueue &mainQueue,
                                                           std::shared_ptr<ModelTransferFactory> transfers,
                                                           EngineProcessLauncher &launcher)
    : m_options(std::move(options))
    , m_mainQueue(mainQueue)
    , m_transfers(std::move(transfers))
    , m_launcher(launcher)
    , m_runToken(QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper())
    , m_alive(std::make_shared<bool>(true))
    , m_installQueue(std::make_unique<platform::SerialQueue>(QStringLiteral("app.ferrick.stt.models.install")))
{
    // Callers may replace the source and the Parakeet row; the catalogues fill in whatever was
    // left empty.
    if (!m_options.source)
        m_options.source = &TranscriptionModelDownloader::catalogueSource;
    if (!m_options.parakeetModel)
        m_options.parakeetModel = [](ParakeetModelID id) { return ParakeetModelCatalog::model(id); };
    // Taken here and not inside the job, which may run later, when files of this run may already
    // exist.
    const double startedAt = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // Queued before any install, so on the serial queue the sweep comes first. The job captures
    // copies and not the object itself.
    m_installQueue->async([dataDirectory = m_options.dataDirectory, startedAt, runToken = m_runToken] {
        const int removed = ModelInstaller::sweepLeftovers(dataDirectory, startedAt, runToken);
        if (removed > 0)
            log().info(QStringLiteral("removed %1 leftovers of interrupted model installs").arg(removed));
    });
}

TranscriptionModelDownloader::~TranscriptionModelDownloader()
{
    *m_alive = false;
    // Cancels every transfer before releasing the first, so they can wind down together while
    // clear() joins them one by one. The install queue goes last but while the other members still
    // exist, because its jobs post through this object.
    for (auto &[id, task] : m_tasks) {
        if (task->transfer)
            task->transfer->cancel();
    }
    m_tasks.clear();
    m_installQueue.reset();
}

ModelSource TranscriptionModelDownloader::catalogueSource(const TranscriptionModelID &id)
{
    // Whisper models are fetched as a single file, Parakeet models as an archive; size and digest
    // describe what is downloaded, not what is unpacked.
    if (const auto whisper = id.whisper()) {
        const auto &row = WhisperModelCatalog::model(*whisper);
        return {row.url(), row.bytes, row.sha256};
    }
    const auto &model = ParakeetModelCatalog::model(*id.parakeet());
    return {model.archiveURL, model.archiveBytes, model.archiveSHA256};
}

ModelDownloadState TranscriptionModelDownloader::state(const TranscriptionModelID &id) const
{
    const auto it = m_states.find(id);
    return it == m_states.end() ? ModelDownloadState::idle() : it->second;
}

bool TranscriptionModelDownloader::isBusy() const
{
    for (const auto &[id, state] : m_states)
        if (state.isBusy())
            return true;
    return false;
}

void TranscriptionModelDownloader::setState(const TranscriptionModelID &id, ModelDownloadState state)
{
    auto &stored = m_states[id];
    // Listeners hear of changes only, so repeating a state, such as a second cancel, emits
    // nothing.
    if (stored == state)
        return;
    stored = std::move(state);
    stateChanged.emit(id);
}

// Stops a transfer and passes its ownership to the install queue. Callers take the task out of
// m_tasks first, so its later reports find no matching generation.
void TranscriptionModelDownloader::release(std::unique_ptr<Task> task)
{
    if (!task)
        return;
    if (task->transfer)
        task->transfer->cancel();
    // Releasing a transfer joins its thread: never on the main thread.
    std::shared_ptr<Task> shared(std::move(task));
    m_installQueue->async([shared] {});
}

void TranscriptionModelDownloader::download(const TranscriptionModelID &id)
{
    // The second test matters after a cancel during an install: the task is gone, but the install
    // still runs and a second one must not start beside it.
    if (m_tasks.contains(id) || m_installing.contains(id))
        return;
    const ModelSource source = m_options.source(id);
    setState(id, ModelDownloadState::downloading(0, source.bytes));

    const auto models = WhisperModelCatalog::directory(m_options.dataDirectory);
    if (!models) {
        // No task is registered yet, so fail() only logs and sets the state.
        fail(id, QStringLiteral("nowhere to put it"), true);
        return;
    }
    // Staged in the models folder itself, so the install is one rename on the
    // same file system; a start sweeps what an interrupted run left.
    auto task = std::make_unique<Task>();
    task->generation = m_nextGeneration++;
    // The run token and a fresh UUID make the name unique, so a cancelled transfer that is still
    // winding down never shares a file with its successor.
    task->staged = QDir(*models).filePath(QStringLiteral("ferrick-model-") + m_runToken + QLatin1Char('-')
                                          + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                          + QStringLiteral(".part"));
    const std::uint64_t generation = task->generation;
    const QString staged = task->staged;
    // Held weakly: once the downloader is destroyed, lock() fails and a posted callback returns
    // before it touches a member.
    std::weak_ptr<bool> alive = m_alive;
    ModelTransfer::Callbacks callbacks;
    callbacks.progress = [this, alive, id, generation](qint64 received, qint64 total) {
        m_mainQueue.post([this, alive, id, generation, received, total] {
            if (!alive.lock())
                return;
            const auto it = m_tasks.find(id);
            // If transfer 5 was cancelled and 6 has started, a queued report from 5 finds 6 here
            // and is dropped.
            if (it == m_tasks.end() || it->second->generation != generation)
                return; // a report of a transfer that is no longer registered
            // A total below 1 means the size is not known, so the expected size stands in for it.
            setState(id, ModelDownloadState::downloading(received, total < 1 ? m_options.source(id).bytes : total));
        });
    };
    callbacks.finished = [this, alive, id, generation, staged](const ModelTransfer::Result &result) {
        m_mainQueue.post([this, alive, id, generation, staged, result] {
            if (!alive.lock()) {
                // With the downloader gone nobody would install the file, so it is deleted here;
                // the path was captured by value for this.
                QFile::remove(staged);
                return;
            }
            const auto it = m_tasks.find(id);
            const bool registered = it != m_tasks.end() && it->second->generation == generation;
            switch (result.kind) {
            case ModelTransfer::Result::Kind::Arrived:
                // Passed on even when unregistered, because arrived() has its own rule for files
                // that come after a cancel.
                arrived(id, generation, staged);
                return;
            case ModelTransfer::Result::Kind::Cancelled:
                // No state is set here: cancel() sets idle itself, and a newer download may
                // already be showing its progress.
                QFile::remove(staged);
                return;
            case ModelTransfer::Result::Kind::Failed:
                QFile::remove(staged);
                // A failure of a dropped transfer deletes its own file but must not mark a newer
                // download as failed.
                if (registered)
                    fail(id, result.error, false);
                return;
            }
        });
    };
    task->transfer = m_transfers->start(source.url, staged, std::move(callbacks));
    m_tasks[id] = std::move(task);
}

void TranscriptionModelDownloader::arrived(const TranscriptionModelID &id, std::uint64_t generation,
                                           const QString &staged)
{
    const auto it = m_tasks.find(id);
    const bool registered = it != m_tasks.end() && it->second->generation == generation;
    // A file that arrived after a cancel is still installed, unless a newer
    // download of the same model has been started meanwhile.
    if ((!registered && it != m_tasks.end()) || m_installing.contains(id)) {
        QFile::remove(staged);
        return;
    }
    // Blocks another download or install of this id until conclude() erases it. The task, if there
    // still is one, stays registered until then too.
    m_installing.insert(id);
    setState(id, ModelDownloadState::verifying());

    const ModelSource source = m_options.source(id);
    // The job works on copies of the folder, source and model row, so it reads no members from the
    // install thread.
    const QString dataDirectory = m_options.dataDirectory;
    std::optional<ParakeetModel> parakeet;
    if (const auto parakeetId = id.parakeet())
        parakeet = m_options.parakeetModel(*parakeetId);
    std::weak_ptr<bool> alive = m_alive;
    EngineProcessLauncher *launcher = &m_launcher;
    m_installQueue->async([this, alive, id, staged, source, dataDirectory, parakeet, launcher] {
        InstallOutcome outcome;
        if (parakeet) {
            const auto destination = ParakeetModelCatalog::directory(dataDirectory, parakeet->id);
            if (!destination) {
                QFile::remove(staged);
                outcome = InstallOutcome::failed(QStringLiteral("nowhere to put it"));
            } else {
                ParakeetModel model = *parakeet;
                // The check must match what was fetched: if the options name another source, its
                // size and digest replace those of the model row.
                model.archiveBytes = source.bytes;
                model.archiveSHA256 = source.sha256;
                outcome = ModelInstaller::installParakeet(
                    model, staged, *destination,
                    [this, alive, id] {
                        // The installer reports from the install thread, so the state change is
                        // posted to the main queue.
                        m_mainQueue.post([this, alive, id] {
                            if (alive.lock())
                                setState(id, ModelDownloadState::unpacking());
                        });
                    },
                    *launcher);
            }
        } else {
            const auto destination = WhisperModelCatalog::fileURL(dataDirectory, *id.whisper());
            if (!destination) {
                QFile::remove(staged);
                outcome = InstallOutcome::failed(QStringLiteral("nowhere to put it"));
            } else {
                outcome = ModelInstaller::installWhisper(staged, source.bytes, source.sha256, *destination);
            }
        }
        // Success and failure both end here, back on the main queue, so that the id always leaves
        // m_installing.
        m_mainQueue.post([this, alive, id, outcome] {
            if (alive.lock())
                conclude(id, outcome);
        });
    });
}

void TranscriptionModelDownloader::conclude(const TranscriptionModelID &id, const InstallOutcome &outcome)
{
    m_installing.erase(id);
    // A task found here is the one whose file was installed, since download() refuses the id while
    // it is in m_installing. After a cancel there is none.
    if (const auto it = m_tasks.find(id); it != m_tasks.end()) {
        auto task = std::move(it->second);
        m_tasks.erase(it);
        release(std::move(task));
    }
    if (outcome.failure) {
        log().error(QStringLiteral("model %1 install failed: %2").arg(id.storageKey(), *outcome.failure));
        setState(id, ModelDownloadState::failed(*outcome.failure));
        return;
    }
    // The id is released and idle before the handlers run, so a handler may start another download
    // of the same model. The catalogue handler comes before onInstalled, so listeners can refresh
    // their rows first.
    setState(id, ModelDownloadState::idle());
    if (onCatalogChanged)
        onCatalogChanged();
    if (onInstalled)
        onInstalled(id);
}

// Ends a download that never reached the installer. Works with or without a registered task;
// `logged` chooses whether the message also goes to the log.
void TranscriptionModelDownloader::fail(const TranscriptionModelID &id, const QString &message, bool logged)
{
    if (logged)
        log().error(QStringLiteral("model %1 install failed: %2").arg(id.storageKey(), message));
    if (const auto it = m_tasks.find(id); it != m_tasks.end()) {
        auto task = std::move(it->second);
        m_tasks.erase(it);
        release(std::move(task));
    }
    setState(id, ModelDownloadState::failed(message));
}

// Drops the transfer, if there is one, and shows idle at once. An install already under way is not
// stopped: m_installing keeps the id, and conclude() still reports the result.
void TranscriptionModelDownloader::cancel(const TranscriptionModelID &id)
{
    if (const auto it = m_tasks.find(id); it != m_tasks.end()) {
        auto task = std::move(it->second);
        m_tasks.erase(it);
        release(std::move(task));
    }
    setState(id, ModelDownloadState::idle());
}

void TranscriptionModelDownloader::remove(const TranscriptionModelID &id)
{
    if (const auto whisper = id.whisper()) {
        const auto file = WhisperModelCatalog::fileURL(m_options.dataDirectory, *whisper);
        // With no location there is nothing to delete, so the state stays as it was and nobody is
        // told.
        if (!file)
            return;
        QFile::remove(*file);
    } else {
        const auto folder = ParakeetModelCatalog::directory(m_options.dataDirectory, *id.parakeet());
        if (!folder)
            return;
        // A Parakeet model is a folder of files, so the whole folder goes, where a Whisper model
        // is one file.
        QDir(*folder).removeRecursively();
    }
    setState(id, ModelDownloadState::idle());
    if (onCatalogChanged)
        onCatalogChanged();
}

} // namespace ferrick::stt
