#pragma once

#include "FerrickCore/Observable.h"
#include "FerrickSTT/RecoveredRecording.h"
#include "Platform/MainQueue.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace ferrick::stt {

class RecordingSpool;

/// The person's side of kept dictation recordings: lists them, recognises one
/// again, saves the text, discards, refreshes periodically and words the
/// notices. Main thread only.
class RecoveredRecordings
{
public:
    struct Failure {
        QString message;
        bool operator==(const Failure &) const = default;
    };
    using TranscribeResult = std::variant<QString, Failure>;
    /// Recognises the WAV file at the path and calls `done` once, on the main
    /// thread, with the text or a failure.
    using Transcribe = std::function<void(const QString &path, std::function<void(TranscribeResult)> done)>;
    /// Saves the text as a note and answers once, on the main thread, whether
    /// the note was stored (the notes database is waited for off the main thread).
    using Save = std::function<void(const QString &text, const RecoveredRecording &recording,
                                    std::function<void(bool stored)> done)>;
    using Flash = std::function<void(const QString &text)>;

    static inline const QString keptNotice = QStringLiteral("Dictation failed \u2014 audio kept");
    static inline const QString recognizedNotice = QStringLiteral("Recognized \u2014 in Notes, copied");
    static inline const QString recognizedPartialNotice = QStringLiteral("Recognized \u2014 only the start");
    static inline const QString notSavedNotice = QStringLiteral("Copied, not saved \u2014 audio kept");
    static inline const QString notRecognizedNotice = QStringLiteral("Retry failed \u2014 audio kept");
    static inline const QString failedNotice = QStringLiteral("Dictation failed");
    static inline const QString notSavedMessage =
        QStringLiteral("The text could not be saved; the audio is kept for another try.");
    static inline const QString nothingRecognizedMessage =
        QStringLiteral("No words were recognized; the audio is kept for another try.");
    static inline const QString nothingRecognizedNotice = QStringLiteral("No words recognized \u2014 audio kept");

    RecoveredRecordings(std::shared_ptr<RecordingSpool> spool, platform::MainQueue &mainQueue, Transcribe transcribe,
                        Save save, Flash flash);
    ~RecoveredRecordings();

    core::Observable<QList<RecoveredRecording>> items;
    core::Observable<std::optional<QUuid>> recognizing;
    core::Observable<QMap<QUuid, QString>> failures;
    /// Why failed dictations cannot be kept now (the spool's last begin()
    /// failed), read at every refresh; none when they can.
    core::Observable<std::optional<QString>> cannotKeep;

    void refresh();
    void recognizeAgain(const QUuid &id);
    void discard(const QUuid &id);
    /// Refreshes every `seconds` (first after one interval); a value that is not
    /// a positive finite number only stops sweeping.
    void startSweeping(double seconds);
    void stopSweeping();
    QString noticeAfterFailedDictation(const std::optional<QUuid> &recording);

    static std::optional<QString> launchNotice(int count);
    /// Said when more than RecordingSpool::keepsAtMost are kept: none of them
    /// goes for being one too many.
    static std::optional<QString> surplusNotice(int count);
    /// Said once when failed dictations cannot be kept.
    static QString cannotKeepNotice(const QString &reason);
    static QString failureNotice(int keptCount) { return keptCount > 0 ? keptNotice : failedNotice; }

private:
    void finishRetry(const QUuid &id, const RecoveredRecording &recording, const TranscribeResult &result);
    /// The note of a retry was stored, or not.
    void retrySaved(const QUuid &id, const RecoveredRecording &recording, bool stored);
    void endRetry();
    void sweep(double seconds);

    std::shared_ptr<RecordingSpool> m_spool;
    platform::MainQueue &m_mainQueue;
    Transcribe m_transcribe;
    Save m_save;
    Flash m_flash;
    platform::ScheduledTask m_sweep;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/// Texts the Dictation tab shows for kept recordings.
namespace RecoveredRecordingPresentation {
QString retentionCaption();
/// Under the kept recordings: how long they stay.
QString keptForCaption();
inline const QString incompleteWarning = QStringLiteral("Only the start was saved: the disk was full.");
/// "m:ss", minutes not capped; values that are not finite count as 0.
QString duration(double seconds);
/// `dateText` is the recording time as the dictation history words dates.
QString accessibilityLabel(const RecoveredRecording &recording, const QString &dateText);
} // namespace RecoveredRecordingPresentation

} // namespace ferrick::stt
