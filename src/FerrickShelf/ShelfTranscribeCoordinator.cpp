/*
 * Takes one shelf item at a time through a speech-to-text callback and puts the text back on the
 * shelf and in the clipboard. transcribe() checks availability, file type, running work and file
 * location in that order, then marks the item busy and hands over its path. The result comes back
 * to finish(), which reports it and clears the mark. The busy item's ID is the state both halves
 * share, and observers hear of each change.
 */
#include "FerrickShelf/ShelfTranscribeCoordinator.h"

#include "FerrickShelf/ShelfController.h"

#include <QFileInfo>

namespace ferrick::shelf {

// m_self is the only lasting strong reference, so the weak copy in a pending callback expires with
// the coordinator and a late result is dropped.
ShelfTranscribeCoordinator::ShelfTranscribeCoordinator(ShelfController &controller, Callbacks callbacks)
    : m_controller(controller)
    , m_callbacks(std::move(callbacks))
    , m_self(std::make_shared<ShelfTranscribeCoordinator *>(this))
{
}

ShelfTranscribeCoordinator::~ShelfTranscribeCoordinator() = default;

void ShelfTranscribeCoordinator::setBusy(std::optional<QUuid> id)
{
    if (m_busyItemID == id)
        return;
    m_busyItemID = id;
    // Emitted after the assignment, so a handler that asks busyItem() gets the new value.
    m_changed.emit();
}

std::function<bool()> ShelfTranscribeCoordinator::availableWhen(std::function<bool()> isModuleEnabled,
                                                                std::function<bool()> isEngineAvailable)
{
    return [isModuleEnabled = std::move(isModuleEnabled), isEngineAvailable = std::move(isEngineAvailable)] {
        return isModuleEnabled && isModuleEnabled() && isEngineAvailable && isEngineAvailable();
    };
}

void ShelfTranscribeCoordinator::transcribe(const ShelfItem &item)
{
    if (!isAvailable())
        return;
    const std::optional<QString> stored = item.filePath();
    if (!stored || !ShelfTranscribable::isTranscribable(*stored))
        return;
    if (isRunning() || (m_callbacks.isBusyElsewhere && m_callbacks.isBusyElsewhere())) {
        if (m_callbacks.flash)
            m_callbacks.flash(busyText);
        return;
    }
    const QString title = QStringLiteral("Could not transcribe ") + item.displayName();
    const std::optional<ResolvedFile> located = item.resolvedFileLocation(ShelfFileLocator::resolveWithRefresh);
    if (!located || !QFileInfo::exists(located->path)) {
        if (m_callbacks.alert)
            m_callbacks.alert(title, QStringLiteral("The file has been moved or deleted."));
        return;
    }
    // Set before the hand-over: if the callback answered at once, finish() would clear the mark
    // first and a later set would leave it on for good.
    setBusy(item.id);
    std::weak_ptr<ShelfTranscribeCoordinator *> weak = m_self;
    const ShelfItem copy = item;
    const std::optional<QByteArray> refreshed = located->refreshedBookmark;
    m_callbacks.transcribe(located->path, [weak, copy, refreshed](Result result) {
        if (const auto self = weak.lock())
            (*self)->finish(copy, refreshed, result);
    });
}

void ShelfTranscribeCoordinator::finish(const ShelfItem &item, const std::optional<QByteArray> &refreshed,
                                        const Result &result)
{
    const QString title = QStringLiteral("Could not transcribe ") + item.displayName();
    if (const auto *failure = std::get_if<ShelfTranscribeFailure>(&result)) {
        if (failure->reason == ShelfTranscribeFailure::Reason::Busy) {
            if (m_callbacks.flash)
                m_callbacks.flash(busyText);
        } else if (m_callbacks.alert) {
            m_callbacks.alert(title, failure->message);
        }
    } else {
        const QString &text = std::get<QString>(result);
        // A renewed bookmark is stored only once the run has succeeded.
        if (refreshed)
            m_controller.refreshBookmark(item.id, *refreshed);
        const bool added = m_controller.add(ShelfText{text});
        // Copied whether or not the shelf took the text, because the alert below sends the person
        // to the clipboard.
        if (m_callbacks.copyToClipboard)
            m_callbacks.copyToClipboard(text);
        if (added) {
            if (m_callbacks.flash)
                m_callbacks.flash(doneText);
        } else if (m_callbacks.alert) {
            m_callbacks.alert(QStringLiteral("Transcript not added to the shelf"),
                              QStringLiteral("The transcript could not be added to the shelf, so it is in the clipboard "
                                             "instead."));
        }
    }
    // Cleared last, on success and failure alike; a transcribe() made from a callback above still
    // counts as busy.
    setBusy(std::nullopt);
}

} // namespace ferrick::shelf
