#pragma once

#include "FerrickClipboard/DictationRestoreSeams.h"
#include "FerrickClipboard/PasteboardSnapshot.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class MainQueue;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::clipboard {

class DictationEchoSuppressing;
class PasteboardAccessProviding;

/// Saves the person's clipboard before dictation writes its text there and
/// puts it back after the paste, unless the clipboard changed meanwhile or
/// the delivery does not want it. Main thread; the snapshot is read on the
/// coordinator's own queue, which its destructor joins.
class DictationClipboardRestoreCoordinator
{
public:
    /// The ceiling dictation delivery gives prepareSnapshot().
    static constexpr double snapshotCeiling = 3.0;

    struct Delivery {
        /// What to put back later; none when nothing was saved.
        std::optional<PasteboardSnapshot> original;
        qint64 changeCountAtDelivery = 0;
    };

    struct Dependencies {
        DictationPasteboardWriting &pasteboard;
        DictationEchoSuppressing &echoSuppression;
        DictationRestoreScheduling &scheduler;
        DictationSnapshotTaking &snapshotTaker;
        const PasteboardAccessProviding &access;
        std::function<FrontmostApplication()> frontmost;
        DictationCeilingTimer &ceilingTimer;
        platform::MainQueue &mainQueue;
    };

    explicit DictationClipboardRestoreCoordinator(Dependencies dependencies);
    ~DictationClipboardRestoreCoordinator();
    DictationClipboardRestoreCoordinator(const DictationClipboardRestoreCoordinator &) = delete;
    DictationClipboardRestoreCoordinator &operator=(const DictationClipboardRestoreCoordinator &) = delete;

    /// Saves the clipboard for the next delivery, within `ceiling` seconds;
    /// `done` runs on the main thread once decided (not when the coordinator
    /// is gone by then). While a restore is pending, the clipboard holds the
    /// previous dictation's text: that restore is cancelled and its saved
    /// content becomes the one to put back, so it is never lost.
    void prepareSnapshot(bool keepsInClipboard, double ceiling, std::function<void()> done = {});

    /// Writes the text and returns what to restore later with the change
    /// count right after the write.
    Delivery beginDelivery(const QString &text, bool concealed);

    /// After `afterSeconds`, asks `shouldRestore` with the change count then;
    /// on true, tells the capture service to ignore the content and puts it back.
    void scheduleRestoreDecision(PasteboardSnapshot original, double afterSeconds,
                                 std::function<bool(qint64 changeCount)> shouldRestore);

    bool hasPreparedSnapshot() const { return m_prepared.has_value(); }
    bool hasPendingRestore() const { return m_pending.has_value(); }

private:
    struct Pending {
        PasteboardSnapshot original;
        std::unique_ptr<DictationScheduledWork> work;
    };

    void snapshotDecided(quint64 generation, std::optional<PasteboardSnapshot> snapshot);
    void decideRestore(const PasteboardSnapshot &original, const std::function<bool(qint64)> &shouldRestore);

    Dependencies m_deps;
    std::optional<Pending> m_pending;
    std::optional<PasteboardSnapshot> m_prepared;
    std::unique_ptr<DictationScheduledWork> m_ceiling;
    quint64 m_generation = 0;
    std::shared_ptr<DictationClipboardRestoreCoordinator *> m_self;
    std::unique_ptr<platform::SerialQueue> m_snapshotQueue; // last: joined first
};

} // namespace ferrick::clipboard
