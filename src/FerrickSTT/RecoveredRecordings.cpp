/*
 * Runs retries of kept recordings on top of the spool and publishes their state through
 * observables. A retry goes from recognizeAgain() to finishRetry() and, when there is text,
 * through the save callback to retrySaved(); endRetry() then reloads the list and frees the slot.
 * `recognizing` holds the id all that time, which bars a second retry and the discarding of that
 * recording. The list is reread from the spool at each refresh, while the failure messages live
 * only in this object.
 */
#include "FerrickSTT/RecoveredRecordings.h"

#include "FerrickSTT/RecordingSpool.h"

#include <QFile>

#include <cmath>

namespace ferrick::stt {

RecoveredRecordings::RecoveredRecordings(std::shared_ptr<RecordingSpool> spool, platform::MainQueue &mainQueue,
                                         Transcribe transcribe, Save save, Flash flash)
    : m_spool(std::move(spool))
    , m_mainQueue(mainQueue)
    , m_transcribe(std::move(transcribe))
    , m_save(std::move(save))
    , m_flash(std::move(flash))
{
}

RecoveredRecordings::~RecoveredRecordings()
{
    *m_alive = false;
}

void RecoveredRecordings::refresh()
{
    // Without a spool the list is empty, so the loop below drops the failure messages as well.
    const QList<RecoveredRecording> fresh = m_spool ? m_spool->pending() : QList<RecoveredRecording>{};
    items.set(fresh);
    cannotKeep.set(m_spool ? m_spool->cannotKeepReason() : std::nullopt);
    QMap<QUuid, QString> kept = failures.value();
    for (auto it = kept.begin(); it != kept.end();) {
        const QUuid id = it.key();
        const bool listed = std::any_of(fresh.begin(), fresh.end(), [&](const RecoveredRecording &r) { return r.id == id; });
        // erase() returns the iterator after the removed entry, so only the other branch may step
        // forward.
        it = listed ? std::next(it) : kept.erase(it);
    }
    failures.set(kept);
}

void RecoveredRecordings::recognizeAgain(const QUuid &id)
{
    if (recognizing.value())
        return;
    // The spool may have expired or lost files since the last refresh, so the id is looked up in a
    // new list.
    refresh();
    const QList<RecoveredRecording> &list = items.value();
    const auto found = std::find_if(list.begin(), list.end(), [&](const RecoveredRecording &r) { return r.id == id; });
    if (found == list.end() || !QFile::exists(found->path)) {
        refresh();
        return;
    }
    // A copy, since a later refresh replaces the list that `found` points into while the callbacks
    // still need the recording.
    const RecoveredRecording recording = *found;
    // Set before the call: should `done` run at once, endRetry() clears the id afterwards instead
    // of it being left set for good.
    recognizing.set(id);
    // The weak pointer expires when this object is destroyed, so a late answer returns before it
    // touches `this`.
    std::weak_ptr<bool> alive = m_alive;
    m_transcribe(recording.path, [this, alive, id, recording](TranscribeResult result) {
        if (alive.expired())
            return;
        finishRetry(id, recording, result);
    });
}

void RecoveredRecordings::finishRetry(const QUuid &id, const RecoveredRecording &recording,
                                      const TranscribeResult &result)
{
    QMap<QUuid, QString> f = failures.value();
    if (const auto *failure = std::get_if<Failure>(&result)) {
        f[id] = failure->message;
        failures.set(f);
        m_flash(notRecognizedNotice);
    } else {
        const QString text = std::get<QString>(result);
        if (text.trimmed().isEmpty()) {
            // Nothing to save or copy: keep the audio and say so.
            f[id] = nothingRecognizedMessage;
            failures.set(f);
            m_flash(nothingRecognizedNotice);
        } else {
            // The retry goes on until the note is stored or refused: the
            // recording cannot be discarded meanwhile.
            std::weak_ptr<bool> alive = m_alive;
            m_save(text, recording, [this, alive, id, recording](bool stored) {
                if (alive.expired())
                    return;
                retrySaved(id, recording, stored);
            });
            // Leaves without endRetry(), which retrySaved() calls once the save has answered.
            return;
        }
    }
    endRetry();
}

void RecoveredRecordings::retrySaved(const QUuid &id, const RecoveredRecording &recording, bool stored)
{
    QMap<QUuid, QString> f = failures.value();
    if (stored) {
        // Goes straight to the spool, because discard() of this class returns early for the
        // recording being recognized.
        if (m_spool)
            m_spool->discard(id);
        f.remove(id);
        failures.set(f);
        m_flash(recording.isIncomplete ? recognizedPartialNotice : recognizedNotice);
    } else {
        f[id] = notSavedMessage;
        failures.set(f);
        m_flash(notSavedNotice);
    }
    endRetry();
}

void RecoveredRecordings::endRetry()
{
    // The list is reloaded before the id is cleared, so whoever reacts to the end of the retry
    // finds the current items.
    refresh();
    recognizing.set(std::nullopt);
}

void RecoveredRecordings::discard(const QUuid &id)
{
    // With no retry running the optional is empty and equals no id, so the discard goes ahead.
    if (recognizing.value() == id)
        return;
    if (m_spool)
        m_spool->discard(id);
    QMap<QUuid, QString> f = failures.value();
    f.remove(id);
    failures.set(f);
    refresh();
}

void RecoveredRecordings::startSweeping(double seconds)
{
    // Comes before the check, so that an unusable interval still ends the earlier schedule.
    stopSweeping();
    if (!std::isfinite(seconds) || seconds <= 0)
        return;
    sweep(seconds);
}

void RecoveredRecordings::sweep(double seconds)
{
    // Each run refreshes and then schedules the next one with the same interval.
    std::weak_ptr<bool> alive = m_alive;
    // Daily: on the clock that goes on while the computer sleeps, so a machine
    // suspended every night still sweeps once a day.
    m_sweep = platform::scheduleCountingSleep(m_mainQueue, seconds, [this, alive, seconds] {
        if (alive.expired())
            return;
        refresh();
        sweep(seconds);
    });
}

void RecoveredRecordings::stopSweeping()
{
    m_sweep.reset();
}

QString RecoveredRecordings::noticeAfterFailedDictation(const std::optional<QUuid> &recording)
{
    // The list must be reloaded first, or a recording kept a moment ago would be missing and the
    // notice would not mention it.
    refresh();
    if (!recording)
        return failedNotice;
    const QList<RecoveredRecording> &list = items.value();
    const bool kept = std::any_of(list.begin(), list.end(), [&](const RecoveredRecording &r) { return r.id == *recording; });
    return kept ? keptNotice : failedNotice;
}

std::optional<QString> RecoveredRecordings::launchNotice(int count)
{
    if (count < 1)
        return std::nullopt;
    if (count == 1)
        return QStringLiteral("1 dictation kept to retry");
    return QString::number(count) + QStringLiteral(" dictations kept to retry");
}

std::optional<QString> RecoveredRecordings::surplusNotice(int count)
{
    // The limit itself is still usual: 5 recordings give no notice, 6 do.
    if (count <= RecordingSpool::keepsAtMost)
        return std::nullopt;
    return QStringLiteral("%1 recordings are kept, more than the usual %2; none is deleted for that. Each stays up "
                          "to %3 days, until recognized or discarded.")
        .arg(count)
        .arg(RecordingSpool::keepsAtMost)
        .arg(int(RecordingSpool::keepsFor / 86400));
}

QString RecoveredRecordings::cannotKeepNotice(const QString &reason)
{
    return QStringLiteral("Failed dictations cannot be kept: ") + reason + QStringLiteral(".");
}

namespace RecoveredRecordingPresentation {

QString retentionCaption()
{
    return QStringLiteral("Turning history off erases those transcripts; history is text only. ")
        + QStringLiteral("A failed dictation is kept as audio for up to %1 days so it can be recognized again. ")
              .arg(int(RecordingSpool::keepsFor / 86400))
        + QStringLiteral("Discard removes the audio.");
}

QString keptForCaption()
{
    return QStringLiteral("Kept for up to %1 days, until recognized or discarded.")
        .arg(int(RecordingSpool::keepsFor / 86400));
}

QString duration(double seconds)
{
    // NaN, infinities and negative values become 0 here, as llround() has no defined result for a
    // value that is not finite.
    const double value = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    // Rounding comes before the split into minutes and seconds: 59.6 becomes 60 and reads "1:00",
    // never "0:60"; 3725 reads "62:05".
    const long long s = std::llround(value);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString accessibilityLabel(const RecoveredRecording &recording, const QString &dateText)
{
    QString label = dateText + QStringLiteral(", ") + duration(recording.seconds) + QStringLiteral(", not recognized");
    if (recording.isIncomplete)
        label += QStringLiteral(", only the start was saved");
    return label;
}

} // namespace RecoveredRecordingPresentation

} // namespace ferrick::stt
