#pragma once

#include "FerrickSTT/STTTestControl.h"
#include "Platform/MainQueue.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class TestControlChannel;
} // namespace ferrick::platform

namespace ferrick::stt {

class SpeechController;
class WhisperSTTReader;

/// Lets an automated test drive dictation in a running test build: start and
/// stop through the controller, the capturer's test switches through the
/// reader, and file transcription / file dictation through the shell's hooks;
/// writes a JSON snapshot every sample interval and after every command.
/// Exists only in builds that allow test channels with "FKTestSTTControl" set.
/// Main thread only.
class STTTestChannel final
{
public:
    /// Runs the file at the path into a note; calls `done` once on the main
    /// thread with a failure text, or none on success.
    using TranscribeFileHook =
        std::function<void(const QString &path, std::function<void(std::optional<QString> failure)> done)>;
    struct DictateResult {
        std::optional<QString> failure;
        QString outcome;
    };
    /// Dictates the file through dictation's delivery; `done` once, main thread.
    using DictateFileHook = std::function<void(const QString &path, std::function<void(DictateResult)> done)>;
    using Publish = std::function<void(const QString &snapshotText)>;

    /// The channel (not yet started), or null when the gates are closed.
    /// `publish` empty writes the snapshot file atomically.
    static std::unique_ptr<STTTestChannel> make(bool channelsAllowed, const platform::DefaultsStore &defaults,
                                                platform::DistributedNotificationCenter &center,
                                                SpeechController &controller, WhisperSTTReader &reader,
                                                platform::MainQueue &mainQueue, std::function<double()> now,
                                                double sampleInterval = 0.25, const QString &snapshotPath = {},
                                                Publish publish = {});
    ~STTTestChannel();
    STTTestChannel(const STTTestChannel &) = delete;
    STTTestChannel &operator=(const STTTestChannel &) = delete;

    TranscribeFileHook transcribeFile;
    DictateFileHook dictateFile;
    /// How many kept recordings are offered; empty: none are looked after.
    std::function<int()> recoveredRecordingCount;

    /// Listens for commands, samples every interval and writes a first snapshot.
    void start();
    /// Stops listening and sampling; the snapshot file stays.
    void stop();
    /// Counts one arrival in the shell's dictation shortcut handler.
    void noteDictationHandlerArrival();

    /// Handles one command's user info as if it had arrived (main thread).
    void handle(const std::optional<platform::NotificationUserInfo> &userInfo);
    STTTestControl::Snapshot snapshot() const;
    QString snapshotPath() const;

private:
    STTTestChannel(platform::DistributedNotificationCenter &center, SpeechController &controller,
                   WhisperSTTReader &reader, platform::MainQueue &mainQueue, std::function<double()> now,
                   double sampleInterval, Publish publish);
    void writeSnapshot();
    void sample();
    void runNextDictation();

    platform::DistributedNotificationCenter &m_center;
    SpeechController &m_controller;
    WhisperSTTReader &m_reader;
    platform::MainQueue &m_mainQueue;
    std::function<double()> m_now;
    double m_sampleInterval;
    Publish m_publish;
    const platform::DefaultsStore *m_defaults = nullptr;
    QString m_snapshotPath;
    std::unique_ptr<platform::TestControlChannel> m_channel;
    platform::ScheduledTask m_sampler;
    bool m_started = false;

    bool m_micReleaseSuppressed = false;
    int m_dictationHandlerArrivals = 0;
    QString m_fileStatus = QStringLiteral("idle");
    QString m_fileFailure;
    QString m_deliverStatus = QStringLiteral("idle");
    QString m_deliverOutcome;
    QString m_deliverFailure;
    /// File dictations run one at a time: each hands its words to delivery.
    std::deque<QString> m_pendingDictations;
    bool m_dictationRunning = false;
    std::shared_ptr<STTTestChannel *> m_self;
};

} // namespace ferrick::stt
