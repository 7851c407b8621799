#pragma once

#include "FerrickClipboard/FrontmostApplication.h"
#include "FerrickClipboard/PasteboardSnapshot.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::clipboard {

/// Work scheduled for later that its owner may cancel; cancelling work that
/// ran or was cancelled does nothing. Dropping the handle does not cancel.
class DictationScheduledWork
{
public:
    virtual ~DictationScheduledWork() = default;
    virtual void cancel() = 0;
};

/// The clipboard as dictation delivery writes and restores it.
class DictationPasteboardWriting
{
public:
    virtual ~DictationPasteboardWriting() = default;
    /// Replaces the clipboard with the text (marked concealed and transient
    /// when asked); returns the change count right after the write.
    virtual qint64 writeDelivery(const QString &text, bool concealed) = 0;
    virtual qint64 currentChangeCount() = 0;
    virtual void restore(const PasteboardSnapshot &snapshot) = 0;
};

/// Runs the restore decision later on the main thread.
class DictationRestoreScheduling
{
public:
    virtual ~DictationRestoreScheduling() = default;
    virtual std::unique_ptr<DictationScheduledWork> schedule(double afterSeconds, std::function<void()> work) = 0;
};

/// Takes a full snapshot of the clipboard (any thread but the main one);
/// none when it cannot be saved whole.
class DictationSnapshotTaking
{
public:
    virtual ~DictationSnapshotTaking() = default;
    virtual std::optional<PasteboardSnapshot> takeSnapshot(const FrontmostApplication &frontmost) = 0;
};

/// Fires a ceiling once after a delay, on the main thread; its owner can
/// cancel it once the race it bounds is decided.
class DictationCeilingTimer
{
public:
    virtual ~DictationCeilingTimer() = default;
    virtual std::unique_ptr<DictationScheduledWork> fire(double afterSeconds, std::function<void()> closure) = 0;
};

} // namespace ferrick::clipboard
