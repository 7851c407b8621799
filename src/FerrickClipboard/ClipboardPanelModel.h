#pragma once

#include "FerrickClipboard/ClipboardRow.h"
#include "FerrickClipboard/PasteboardAccessState.h"

#include "FerrickCoreTypes/Signal.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::platform {
class MainQueue;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::clipboard {

class ClipboardFilePayload;
class ClipboardHistoryStore;
class PanelPasteboardWriting;

/// The state behind the clipboard tab: the listed rows, the search text, the
/// notices, and every action a row offers (copy back exactly or as plain
/// text, pin, unpin, delete). Reads through the history store, writes the
/// clipboard only through the injected writer. No operation throws: failures
/// are logged ("app.ferrick.clipboard", "ui") and fall back. One per process;
/// main thread only.
///
/// With no search text the list holds the pinned items (at most the pin
/// limit) and the newest items (at most the history cap), pinned first: a
/// pinned item stays listed however many newer copies exist.
///
/// Whether the files of a file row can still be found is worked out on the
/// model's own worker thread when a main queue is given (finding a moved file
/// may walk tens of thousands of folder entries, and a file on a stalled
/// mount may not answer at all); the row keeps the last answer it had (a row
/// never checked shows available) until the new one comes back through the
/// main queue and the row changes. Without a main queue the check runs in
/// place, inside refresh().
class ClipboardPanelModel final
{
public:
    /// Unpinned slots, shown by the slot counter.
    static constexpr int historyCap = 50;
    /// Rows asked of the store per refresh (newest or search results).
    static constexpr int rowLimit = 50;

    using FileResolver = std::function<QList<QUrl>(const ClipboardFilePayload &)>;

    /// `access` may be null: reads always allowed. `mainQueue` (which must
    /// outlive the model) moves the file checks off the calling thread.
    ClipboardPanelModel(ClipboardHistoryStore &store, PanelPasteboardWriting &pasteboard,
                        const PasteboardAccessProviding *access = nullptr, platform::MainQueue *mainQueue = nullptr);
    ~ClipboardPanelModel();
    ClipboardPanelModel(const ClipboardPanelModel &) = delete;
    ClipboardPanelModel &operator=(const ClipboardPanelModel &) = delete;

    const std::vector<ClipboardRow> &rows() const { return m_rows; }
    const ClipboardRow *row(const QUuid &id) const;
    const QString &query() const { return m_query; }
    /// Stores the search text; does not refresh by itself.
    void setQuery(const QString &query);

    /// Reloads the rows and the slot count for the current search text
    /// (trimmed; blank lists the pinned and newest items).
    ///
    /// With a main queue they are read on the model's store worker, so a held
    /// database never holds the caller; the rows are replaced when the answer
    /// comes back through the main queue (the tab keeps showing the last rows
    /// meanwhile). Only the answer to the last refresh asked is taken: one
    /// still queued behind a later one is not even read. Without a main queue
    /// the rows are read in place.
    void refresh();
    /// A refresh was asked and its rows have not come yet: the rows shown
    /// may answer an earlier search text.
    bool rowsPending() const { return m_rowsWaiting; }
    /// Runs `then` once the rows answer the last refresh asked: at once when
    /// none is on its way, else right after its rows are in place (a refresh
    /// asked meanwhile makes it wait for that one's rows).
    void whenRowsCurrent(std::function<void()> then);

    /// Told whether a copy back wrote the clipboard.
    using CopyDone = std::function<void(bool written)>;
    /// Exact copy back of a listed row; `done` (when given) learns whether
    /// something was written. A row that is not listed writes nothing. A text
    /// whose payload is missing while its preview holds only the beginning
    /// writes nothing and sets the incomplete-text notice.
    ///
    /// With a main queue the row's stored content is read (and a file row's
    /// files looked at) on the model's store worker, so a held database or a
    /// slow disk never holds the caller; the clipboard is written and `done`
    /// called on the main thread once the content has come. A copy back asked
    /// before an earlier one has come replaces it: the earlier one writes
    /// nothing and its `done` gets false, so choosing rows quickly writes only
    /// the last choice, once. Without a main queue it all runs in place and
    /// `done` is called before the call returns.
    void copyToPasteboard(const QUuid &id, CopyDone done);
    /// Plain-text copy back of a listed RTF, HTML or rich row (the preview
    /// when no text can be read); nothing for other kinds. Read and written
    /// as copyToPasteboard() does, replacing a copy back on its way.
    void copyAsPlainText(const QUuid &id, CopyDone done = {});
    /// A copy back was asked and has not come yet.
    bool isCopying() const { return m_copyWaiting; }
    /// Pins, unpins, deletes and clearing are written on the store worker (in
    /// place without a main queue), in the order asked and after everything
    /// asked before them; the rows refresh once the write is done. A failed
    /// write is logged; a refused pin sets the pin-limit notice.
    void pin(const QUuid &id) { setPinned(true, id); }
    void unpin(const QUuid &id) { setPinned(false, id); }
    /// Deletes the item; its cached entries go and the rows refresh even when
    /// the store fails.
    void deleteItem(const QUuid &id);
    /// Deletes the whole history; then every cached thumbnail and file list
    /// goes, the rows refresh and `done` (when given) runs, failed or not.
    void clearHistory(std::function<void()> done = {});

    /// Deletes the unpinned, non-private items created before `cutoff`
    /// (seconds since 1970), written as pins and deletes are, in order with
    /// them; then every cached thumbnail and file list goes (the rows are not
    /// read again by this). A failed write is logged.
    void sweepOlderThan(double cutoff);

    /// Told the newest visible items (newest first), or the store's error.
    using NewestAnswer = std::function<void(std::vector<ClipboardItem> newestFirst, std::optional<QString> failure)>;
    /// Reads the `limit` newest visible items on the store worker, after
    /// everything asked of it before, and gives them to `answer` on the main
    /// thread while the model lives (in place without a main queue).
    void readNewest(int limit, NewestAnswer answer);

    /// Unpinned items in the history (private ones too), as last counted: 0
    /// before the first count and after a store error. Each refresh() counts
    /// again with its rows (on the store worker with a main queue), so a
    /// paint that shows the count never reads the database.
    int slotsUsed() const { return m_slotsUsed; }

    bool pinLimitReached() const { return m_pinLimitReached; }
    bool pasteKeyMissing() const { return m_pasteKeyMissing; }
    /// The last copy back refused a text that was kept only in part.
    bool textIncomplete() const { return m_textIncomplete; }
    PasteboardAccessState pasteboardAccess() const { return m_pasteboardAccess; }
    void refreshPasteboardAccess();
    /// Hides the pin-limit, paste-key and incomplete-text notices and forgets
    /// resolved file lists (the tab was shown again).
    void resetTransientNotices();
    void markPasteKeyMissing(bool missing);
    /// Test-only: a text copy back writes the row's preview instead of the text.
    void setPayloadPasteSuppressed(bool on) { m_payloadPasteSuppressed = on; }
    bool isPayloadPasteSuppressed() const { return m_payloadPasteSuppressed; }

    /// Drops every decoded thumbnail and resolved file list.
    void clearDecodeCache();
    /// Drops one row's decoded thumbnail and resolved file list.
    void invalidateDecodeCache(const QUuid &id);

    /// Replaces the bookmark resolver (tests). With a main queue it runs on the worker thread.
    void setFileResolver(FileResolver resolver) { m_fileResolver = std::move(resolver); }
    /// File rows whose check is under way on the worker thread.
    int fileChecksWaiting() const { return int(m_fileChecksWaiting.size()); }

    /// Pinned before unpinned (when `pinnedFirst`), newer first, then by the
    /// UUID text ascending; the store's order otherwise.
    static std::vector<ClipboardRow> orderForDisplay(std::vector<ClipboardItem> items, bool pinnedFirst);

    /// Called after every change of what the tab shows (rows, search text, notices).
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }
    /// Called when decoded thumbnails must go: one row's id, or none for all.
    [[nodiscard]] core::Subscription observeThumbnailDrops(std::function<void(const std::optional<QUuid> &)> handler)
    {
        return m_thumbnailDrops.connect(std::move(handler));
    }

private:
    /// One file row's last answer; `current` false once the cache was emptied
    /// (the answer is still shown until the fresh one comes).
    struct FileAnswer {
        QList<QUrl> files;
        bool current = true;
    };
    struct FileCheck {
        QUuid id;
        /// The current answer to re-validate; none: resolve the bookmarks.
        std::optional<QList<QUrl>> cached;
    };
    struct FileWork;
    struct StoreWork;
    struct RowsAnswer;
    /// What a write to the history came to, told on the main thread.
    struct WriteOutcome {
        QString error;
        bool pinLimitReached = false;
    };
    /// What a copy back writes, worked out away from the main thread.
    struct CopyPlan;
    enum class CopyKind { Exact, PlainText };

    void setPinned(bool pinned, const QUuid &id);
    StoreWork &storeWork();
    static RowsAnswer readRows(const ClipboardHistoryStore &store, const QString &trimmed);
    void takeRows(quint64 serial, RowsAnswer answer);
    /// Makes `change` on the store worker (in place without a main queue);
    /// `done` gets its outcome on the main thread while the model lives.
    void write(std::function<WriteOutcome(ClipboardHistoryStore &)> change,
               std::function<void(const WriteOutcome &)> done);
    /// Sets the row's shown availability and gives the check it needs, if any.
    std::optional<FileCheck> fileCheckFor(ClipboardRow &row);
    void startFileChecks(std::vector<FileCheck> checks);
    void takeFileAnswer(quint64 generation, const QUuid &id, const QList<QUrl> &files);
    void forgetFileAnswers();
    void startCopy(const QUuid &id, CopyKind kind, CopyDone done);
    /// Reads the row's content and decides the write. `cachedFiles`: a file
    /// row's last answer of the file worker; `resolver` null: only the
    /// files' recorded places are looked at (the search is the file worker's).
    static CopyPlan planCopy(const ClipboardHistoryStore &store, const ClipboardRow &row, CopyKind kind,
                             bool payloadSuppressed, const std::optional<QList<QUrl>> &cachedFiles,
                             const FileResolver *resolver);
    void finishCopy(quint64 serial, const QUuid &id, const CopyPlan &plan, const CopyDone &done);
    void setFlag(bool &flag, bool value);

    ClipboardHistoryStore &m_store;
    PanelPasteboardWriting &m_pasteboard;
    const PasteboardAccessProviding *m_access;
    std::vector<ClipboardRow> m_rows;
    QString m_query;
    FileResolver m_fileResolver;
    QHash<QUuid, FileAnswer> m_fileAvailability;
    QSet<QUuid> m_fileChecksWaiting;
    platform::MainQueue *m_mainQueue;
    std::unique_ptr<FileWork> m_fileWork;
    std::unique_ptr<StoreWork> m_storeWork;
    /// Counts copy backs asked; only the last one asked writes.
    quint64 m_copySerial = 0;
    bool m_copyWaiting = false;
    /// Counts refreshes asked; only the answer to the last one asked is taken.
    quint64 m_refreshSerial = 0;
    bool m_rowsWaiting = false;
    std::vector<std::function<void()>> m_rowWaiters;
    int m_slotsUsed = 0;
    std::shared_ptr<ClipboardPanelModel *> m_self;
    bool m_payloadPasteSuppressed = false;
    bool m_pinLimitReached = false;
    bool m_pasteKeyMissing = false;
    bool m_textIncomplete = false;
    PasteboardAccessState m_pasteboardAccess = PasteboardAccessState::Reads;
    core::Signal<> m_changed;
    core::Signal<const std::optional<QUuid> &> m_thumbnailDrops;
};

} // namespace ferrick::clipboard
