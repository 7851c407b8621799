#pragma once

#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace ferrick::platform {
class MainQueue;
class NetworkConnectivity;
} // namespace ferrick::platform

namespace ferrick::stt {

class EngineProcessLauncher;

/// The application's speech models: the one downloader, made at launch over
/// the live HTTPS transfers, kept for the whole run. A download started while
/// the server cannot be reached waits for `network` (or retries after growing
/// pauses without it) until it gets through or is cancelled. Its teardown
/// stops every engine program still running (servers, one-shot recognisers, tar).
class SpeechModels final
{
public:
    /// Where a test build fetches models from instead of the catalogue: the
    /// published file of each listed model (keyed by storage key) and the
    /// certificate authority its loopback server uses.
    struct SourceOverride {
        std::map<QString, ModelSource> sources;
        QString caBundle;
    };

    SpeechModels(const QString &dataDirectory, platform::MainQueue &mainQueue, EngineProcessLauncher &launcher,
                 const SourceOverride *sourceOverride = nullptr,
                 std::shared_ptr<platform::NetworkConnectivity> network = nullptr);
    ~SpeechModels();
    SpeechModels(const SpeechModels &) = delete;
    SpeechModels &operator=(const SpeechModels &) = delete;

    TranscriptionModelDownloader &downloader() const { return *m_downloader; }
    const QString &dataDirectory() const { return m_dataDirectory; }

    /// Whether the model's files are in place in the data folder: the
    /// catalogue's sizes, or, for a Whisper model a test build serves itself,
    /// the size its source lists (its digest was proved when it was installed).
    /// Dictation, the settings page and the welcome all ask here, so a served
    /// model counts the same everywhere.
    bool isInstalled(const TranscriptionModelID &id) const;
    /// Which model dictation uses for `chosen`, by isInstalled().
    ModelResolution resolve(const std::optional<TranscriptionModelID> &chosen) const;
    /// A test build serves this model from its own source (never in a live build).
    bool isServedForTest(const TranscriptionModelID &id) const;

    /// For a quit: no engine program starts any more, and every one that
    /// still runs gets SIGTERM (SIGKILL 2 s later).
    void stopEnginePrograms();

private:
    QString m_dataDirectory;
    /// The test build's sources; empty in a live build.
    std::map<QString, ModelSource> m_testSources;
    EngineProcessLauncher &m_launcher;
    std::unique_ptr<TranscriptionModelDownloader> m_downloader;
};

} // namespace ferrick::stt
