#pragma once

#include <QString>

#include <memory>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::stt {

class EngineProcessLauncher;
class TranscriptionModelDownloader;

/// The application's speech models: the one downloader, made at launch over
/// the live HTTPS transfers, kept for the whole run. Its teardown stops every
/// engine program still running (servers, one-shot recognisers, tar).
class SpeechModels final
{
public:
    SpeechModels(const QString &dataDirectory, platform::MainQueue &mainQueue, EngineProcessLauncher &launcher);
    ~SpeechModels();
    SpeechModels(const SpeechModels &) = delete;
    SpeechModels &operator=(const SpeechModels &) = delete;

    TranscriptionModelDownloader &downloader() const { return *m_downloader; }
    const QString &dataDirectory() const { return m_dataDirectory; }

    /// Sends every engine program that still runs SIGTERM (SIGKILL 2 s later).
    void stopEnginePrograms();

private:
    QString m_dataDirectory;
    EngineProcessLauncher &m_launcher;
    std::unique_ptr<TranscriptionModelDownloader> m_downloader;
};

} // namespace ferrick::stt
