#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSTT/ModelDownloadState.h"
#include "FerrickSTT/ModelInstaller.h"
#include "FerrickSTT/TranscriptionModelID.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace ferrick::platform {
class MainQueue;
class SerialQueue;
}

namespace ferrick::stt {

class EngineProcessLauncher;
class ModelTransfer;
class ModelTransferFactory;

/// Where a model's published file is and what it must be.
struct ModelSource {
    QString url;
    qint64 bytes = 0;
    QString sha256;
    bool operator==(const ModelSource &) const = default;
};

/// Fetches a model's published file, proves it by size and digest, and installs
/// it where the catalogue looks. Keeps one download state per model. Belongs to
/// the main thread: every call, state change and callback happens there.
/// Transfers run on their own threads, installs on a worker queue; results come
/// back through the main queue and are dropped once the downloader is gone.
class TranscriptionModelDownloader final
{
public:
    struct Options {
        /// The data directory; the models folder is inside it.
        QString dataDirectory;
        /// The published file of each model; the catalogue's by default.
        std::function<ModelSource(const TranscriptionModelID &)> source;
        /// The Parakeet record (files and digests); the catalogue's by default.
        std::function<ParakeetModel(ParakeetModelID)> parakeetModel;
    };

    /// First, on its worker, sweeps what an interrupted earlier run left in the
    /// models folder (ModelInstaller::sweepLeftovers).
    TranscriptionModelDownloader(Options options, platform::MainQueue &mainQueue,
                                 std::shared_ptr<ModelTransferFactory> transfers, EngineProcessLauncher &launcher);
    ~TranscriptionModelDownloader();
    TranscriptionModelDownloader(const TranscriptionModelDownloader &) = delete;
    TranscriptionModelDownloader &operator=(const TranscriptionModelDownloader &) = delete;

    /// The catalogue's published file: the Whisper row's address, size and
    /// digest, or the Parakeet archive's.
    static ModelSource catalogueSource(const TranscriptionModelID &id);

    /// Idle for a model never touched.
    ModelDownloadState state(const TranscriptionModelID &id) const;
    /// Any model downloading, verifying or unpacking.
    bool isBusy() const;

    /// Starts a fresh download unless one is registered for the model or its
    /// previous file is still being installed.
    void download(const TranscriptionModelID &id);
    /// Stops the transfer (an arrived file is still installed) and sets idle.
    void cancel(const TranscriptionModelID &id);
    /// Deletes the installed model, sets idle and tells onCatalogChanged.
    void remove(const TranscriptionModelID &id);

    std::function<void()> onCatalogChanged;
    std::function<void(const TranscriptionModelID &)> onInstalled;
    /// Tells that a model's state changed.
    core::Signal<const TranscriptionModelID &> stateChanged;

private:
    struct Task;
    void setState(const TranscriptionModelID &id, ModelDownloadState state);
    void arrived(const TranscriptionModelID &id, std::uint64_t generation, const QString &staged);
    void conclude(const TranscriptionModelID &id, const InstallOutcome &outcome);
    void fail(const TranscriptionModelID &id, const QString &message, bool logged);
    void release(std::unique_ptr<Task> task);

    Options m_options;
    platform::MainQueue &m_mainQueue;
    std::shared_ptr<ModelTransferFactory> m_transfers;
    EngineProcessLauncher &m_launcher;
    std::map<TranscriptionModelID, ModelDownloadState> m_states;
    std::map<TranscriptionModelID, std::unique_ptr<Task>> m_tasks;
    std::set<TranscriptionModelID> m_installing;
    std::uint64_t m_nextGeneration = 1;
    const QString m_runToken; // in the names of this run's staged downloads
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<platform::SerialQueue> m_installQueue; // last: drained before the rest goes
};

} // namespace ferrick::stt
