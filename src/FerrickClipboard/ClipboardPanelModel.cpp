/*
 * Holds the rows, notices and file answers of a clipboard panel and carries out its copies, pins
 * and deletions. With a main queue, requests run on a serial worker that uses the store, and the
 * answers are posted back to change the fields and emit m_changed; without one, the same steps run
 * in place before the call returns. Serial numbers mark outdated refreshes and copies, and a
 * generation number does so for file checks. Answers reach the model only through a weak reference
 * to m_self. Searching for files has its own worker, so a slow search does not delay reads and
 * writes of the history.
 */
#include "FerrickClipboard/ClipboardPanelModel.h"

#include "FerrickClipboard/ClipboardFilePayload.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickClipboard/ClipboardStoreError.h"
#include "FerrickClipboard/MultiRepresentationPayload.h"
#include "FerrickClipboard/PanelPasteboardWriting.h"
#include "FerrickClipboard/RichRepUTI.h"
#include "FerrickClipboard/RichTextPayload.h"

#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>

namespace ferrick::clipboard {

namespace {

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// True for an empty list as well, so planCopy() tests for emptiness on its own.
bool allExist(const QList<QUrl> &urls)
{
    return std::all_of(urls.begin(), urls.end(), [](const QUrl &url) { return QFileInfo::exists(url.toLocalFile()); });
}

QList<QUrl> resolveBookmarks(const ClipboardFilePayload &payload)
{
    return payload.resolvedURLs();
}

/// The files of one file row that can still be found: the cached list when
/// every file in it still exists, else the item's bookmarks resolved afresh
/// (an unreadable or undecodable payload gives none). May take long; safe on
/// any thread (the store serialises its own reads).
QList<QUrl> checkFiles(const ClipboardHistoryStore &store, const ClipboardPanelModel::FileResolver &resolver,
                       const QUuid &id, const std::optional<QList<QUrl>> &cached)
{
    if (cached && allExist(*cached))
        return *cached;
    try {
        const std::optional<QByteArray> payload = store.payload(id);
        if (!payload)
            return {};
        const std::optional<ClipboardFilePayload> files = ClipboardFilePayload::fromSerialized(*payload);
        return files ? resolver(*files) : QList<QUrl>{};
    } catch (const std::exception &) {
        // A failed read counts as no files found: the row then shows as unavailable, and nothing
        // is logged.
        return {};
    }
}

} // namespace

/// The worker thread of the file checks and what it shares with the model.
struct ClipboardPanelModel::FileWork {
    /// Checks asked before the cache was last emptied are skipped, not run.
    std::atomic<quint64> generation{0};
    // Set by the destructor, so that a batch of checks ends before its next file.
    std::atomic<bool> stopping{false};
    // Declared last and so destroyed first: the atomics above outlive the queue whose tasks read
    // them.
    platform::SerialQueue queue{QStringLiteral("clipboard-files")};
};

/// The worker of everything the panel reads from or writes to the history:
/// the rows and the slot count, the copy backs, pins, deletes and clearing.
/// One serial thread keeps them in the order asked (a refresh asked after a
/// pin sees the pin), away from the main thread and from a file row's search.
struct ClipboardPanelModel::StoreWork {
    /// The last refresh asked; one still queued behind a later one is skipped.
    std::atomic<quint64> latestRefresh{0};
    // Declared after latestRefresh for the same reason as in FileWork: queued refreshes read that
    // number through a reference.
    platform::SerialQueue queue{QStringLiteral("clipboard-store")};
};

// Makes the worker on the first request and keeps it, so the reference captured by queued
// refreshes stays good. The check takes no lock, so calls must all come from the model's own
// thread.
ClipboardPanelModel::StoreWork &ClipboardPanelModel::storeWork()
{
    if (!m_storeWork)
        m_storeWork = std::make_unique<StoreWork>();
    return *m_storeWork;
}

ClipboardPanelModel::ClipboardPanelModel(ClipboardHistoryStore &store, PanelPasteboardWriting &pasteboard,
                                         const PasteboardAccessProviding *access, platform::MainQueue *mainQueue)
    : m_store(store)
    , m_pasteboard(pasteboard)
    , m_access(access)
    , m_fileResolver(resolveBookmarks)
    , m_mainQueue(mainQueue)
    , m_self(std::make_shared<ClipboardPanelModel *>(this))
{
    // Without a main queue there is no file worker, and fileCheckFor() looks for the files itself.
    if (m_mainQueue)
        m_fileWork = std::make_unique<FileWork>();
}

ClipboardPanelModel::~ClipboardPanelModel()
{
    // Checks still queued are dropped; one under way ends before the worker
    // is joined, and its answer finds no model.
    m_self.reset();
    if (m_fileWork)
        m_fileWork->stopping = true;
}

// The pointer leads into m_rows and holds only until the rows are replaced, which is why
// startCopy() takes a copy of the row. Null for an unknown id.
const ClipboardRow *ClipboardPanelModel::row(const QUuid &id) const
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const ClipboardRow &r) { return r.id == id; });
    return it == m_rows.end() ? nullptr : &*it;
}

// Only records the text and signals the change; the rows follow it at the next refresh().
void ClipboardPanelModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_changed.emit();
}

// `flag` is one of the model's own fields. Setting the value it already has emits nothing, so
// callers need not check first.
void ClipboardPanelModel::setFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    m_changed.emit();
}

// What one read of the history brings back. After a failure `rows` is empty or `unpinned` is 0,
// and `errors` tells which read went wrong.
struct ClipboardPanelModel::RowsAnswer {
    std::vector<ClipboardRow> rows;
    int unpinned = 0;
    /// What went wrong on the way, logged on the main thread.
    QStringList errors;
};

// May run on the store worker, so it gets the store and the query as arguments and touches no
// field of the model. The two reads are caught separately: when the rows fail, the slot count can
// still be right, and the other way round.
ClipboardPanelModel::RowsAnswer ClipboardPanelModel::readRows(const ClipboardHistoryStore &store, const QString &trimmed)
{
    RowsAnswer answer;
    try {
        if (trimmed.isEmpty()) {
            // The pinned items come on their own: among only the newest 50 an
            // older pinned item would vanish from the list.
            std::vector<ClipboardItem> items = store.queryPinned(ClipboardHistoryStore::maxPinned);
            QSet<QUuid> seen;
            for (const ClipboardItem &item : items)
                seen.insert(item.id);
            // The newest items include pinned ones, so those already taken are skipped. With a
            // limit of 10 and 3 pinned items, 2 of them among the newest 10, the list gets 3 + 8 =
            // 11 rows.
            for (ClipboardItem &item : store.queryLast(rowLimit)) {
                if (!seen.contains(item.id))
                    items.push_back(std::move(item));
            }
            answer.rows = orderForDisplay(std::move(items), true);
        } else {
            // Search results arrive best match first; sorting them by pin or time would lose that
            // ranking.
            answer.rows = orderForDisplay(store.search(trimmed, rowLimit), false);
        }
    } catch (const std::exception &error) {
        answer.errors.append(QStringLiteral("panel refresh failed: %1").arg(describe(error)));
        answer.rows.clear();
    }
    try {
        // Counted by the store and not from the rows, since a search or the row limit may show
        // only part of the history.
        answer.unpinned = int(store.countUnpinned());
    } catch (const std::exception &error) {
        answer.errors.append(QStringLiteral("countUnpinned failed: %1").arg(describe(error)));
    }
    return answer;
}

// The query is copied here, so a later setQuery() does not alter a read already queued. Without a
// main queue the rows are taken, listeners told and waiters run before this returns.
void ClipboardPanelModel::refresh()
{
    const quint64 serial = ++m_refreshSerial;
    const QString trimmed = m_query.trimmed();
    if (!m_mainQueue) {
        takeRows(serial, readRows(m_store, trimmed));
        return;
    }
    m_rowsWaiting = true;
    StoreWork &work = storeWork();
    // Stored before the new task is queued, so refreshes still waiting see the higher number and
    // give way.
    work.latestRefresh = serial;
    std::weak_ptr<ClipboardPanelModel *> model = m_self;
    work.queue.async([&work, serial, trimmed, &store = m_store, mainQueue = m_mainQueue, model] {
        // A refresh still queued behind a later one is skipped: the later one answers for both.
        if (model.expired() || work.latestRefresh != serial)
            return;
        // Kept behind a shared pointer so that the posted call can be copied without copying the
        // rows and can still move them out at the end.
        auto answer = std::make_shared<RowsAnswer>(readRows(store, trimmed));
        mainQueue->post([model, serial, answer] {
            if (const auto self = model.lock())
                (*self)->takeRows(serial, std::move(*answer));
        });
    });
}

void ClipboardPanelModel::takeRows(quint64 serial, RowsAnswer answer)
{
    // Logged before the serial is compared, so a failure in an outdated read is still reported.
    for (const QString &error : std::as_const(answer.errors))
        ClipboardLogger::ui().error(error);
    // An older answer is not shown: the one asked last is on its way.
    if (serial != m_refreshSerial)
        return;
    m_rowsWaiting = false;
    std::vector<FileCheck> checks;
    // Must come before m_rows is replaced, because fileCheckFor() takes a row's last shown state
    // from there. It also fills in the availability first, so the comparison below is made with
    // the rows as they will be shown.
    for (ClipboardRow &row : answer.rows) {
        if (auto check = fileCheckFor(row))
            checks.push_back(std::move(*check));
    }
    bool changed = false;
    if (answer.rows != m_rows) {
        m_rows = std::move(answer.rows);
        changed = true;
    }
    if (answer.unpinned != m_slotsUsed) {
        m_slotsUsed = answer.unpinned;
        changed = true;
    }
    // One signal covers both rows and slot count, after both fields hold their new values.
    if (changed)
        m_changed.emit();
    startFileChecks(std::move(checks));
    // What waited for these rows runs now; what it asks anew waits for its own answer.
    std::vector<std::function<void()>> waiting = std::exchange(m_rowWaiters, {});
    // The list was emptied before this loop, so a waiter may call whenRowsCurrent() again without
    // changing the vector being walked.
    for (const auto &then : waiting)
        then();
}

// Runs `then` at once when no refresh is under way. When a later refresh overtakes an earlier one,
// the waiters stay until the last one answers, since takeRows() returns early for the others.
void ClipboardPanelModel::whenRowsCurrent(std::function<void()> then)
{
    if (!then)
        return;
    if (!m_rowsWaiting) {
        then();
        return;
    }
    m_rowWaiters.push_back(std::move(then));
}

std::vector<ClipboardRow> ClipboardPanelModel::orderForDisplay(std::vector<ClipboardItem> items, bool pinnedFirst)
{
    if (pinnedFirst) {
        std::sort(items.begin(), items.end(), [](const ClipboardItem &a, const ClipboardItem &b) {
            if (a.isPinned != b.isPinned)
                return a.isPinned;
            if (a.createdAt != b.createdAt)
                return a.createdAt > b.createdAt;
            // Equal times need a fixed tie-break: std::sort may order equal elements either way,
            // and the rows could change places between refreshes with nothing new in the history.
            return uuidText(a.id) < uuidText(b.id);
        });
    }
    std::vector<ClipboardRow> rows;
    rows.reserve(items.size());
    for (const ClipboardItem &item : items)
        rows.push_back(ClipboardRow::fromItem(item));
    return rows;
}

// Fills in a file row's availability and decides whether its files must be looked for. A returned
// check has to be passed to startFileChecks(); without a file worker the search is made right here
// and nothing is returned.
std::optional<ClipboardPanelModel::FileCheck> ClipboardPanelModel::fileCheckFor(ClipboardRow &row)
{
    if (row.kind != ClipboardItemKind::FileURL)
        return std::nullopt;
    const auto answer = m_fileAvailability.constFind(row.id);
    const bool answered = answer != m_fileAvailability.constEnd();
    // Until a check answers, the row shows what it showed last.
    if (answered)
        row.isFileUnavailable = answer->files.isEmpty();
    else if (const ClipboardRow *shown = this->row(row.id))
        row.isFileUnavailable = shown->isFileUnavailable;
    // A check under way is enough: takeFileAnswer() finds the row by id, so its answer also
    // reaches a row that was read anew meanwhile.
    if (m_fileChecksWaiting.contains(row.id))
        return std::nullopt;
    // A row found unavailable stays so until the cache is emptied.
    if (answered && answer->current && answer->files.isEmpty())
        return std::nullopt;
    // Only a current answer goes along as a shortcut for files still in place. An outdated one is
    // left out, which makes checkFiles() resolve the bookmarks again.
    FileCheck check{row.id, answered && answer->current ? std::optional<QList<QUrl>>(answer->files) : std::nullopt};
    if (!m_fileWork) {
        const QList<QUrl> files = checkFiles(m_store, m_fileResolver, check.id, check.cached);
        m_fileAvailability.insert(row.id, FileAnswer{files, true});
        row.isFileUnavailable = files.isEmpty();
        return std::nullopt;
    }
    // Marks the id as asked. It is taken out when the answer comes or when forgetFileAnswers()
    // drops the check; until then no second check is made for it.
    m_fileChecksWaiting.insert(row.id);
    return check;
}

void ClipboardPanelModel::startFileChecks(std::vector<FileCheck> checks)
{
    if (checks.empty() || !m_fileWork)
        return;
    // Read when the batch is queued: a later forgetFileAnswers() raises the number, and the whole
    // batch is outdated.
    const quint64 generation = m_fileWork->generation;
    std::weak_ptr<ClipboardPanelModel *> model = m_self;
    FileWork *work = m_fileWork.get();
    work->queue.async([work, generation, checks = std::move(checks), resolver = m_fileResolver, &store = m_store,
                       mainQueue = m_mainQueue, model] {
        // Both conditions are tested before each file row, so a long batch stops at its next row
        // and not only at its end. Each answer is posted by itself, so rows change as soon as
        // their files are known.
        for (const FileCheck &check : checks) {
            if (work->stopping || work->generation != generation)
                return;
            QList<QUrl> files = checkFiles(store, resolver, check.id, check.cached);
            mainQueue->post([model, generation, id = check.id, files = std::move(files)] {
                if (const auto self = model.lock())
                    (*self)->takeFileAnswer(generation, id, files);
            });
        }
    });
}

void ClipboardPanelModel::takeFileAnswer(quint64 generation, const QUuid &id, const QList<QUrl> &files)
{
    // An outdated answer must leave m_fileChecksWaiting alone: the set was emptied when the
    // generation rose, and the same id may be there again for a newer check.
    if (!m_fileWork || generation != m_fileWork->generation)
        return;
    m_fileChecksWaiting.remove(id);
    m_fileAvailability.insert(id, FileAnswer{files, true});
    bool changed = false;
    // The answer is stored whether or not the row is still listed; only a listed row whose state
    // really differs leads to a signal.
    for (ClipboardRow &row : m_rows) {
        if (row.id == id && row.kind == ClipboardItemKind::FileURL && row.isFileUnavailable != files.isEmpty()) {
            row.isFileUnavailable = files.isEmpty();
            changed = true;
        }
    }
    if (changed)
        m_changed.emit();
}

void ClipboardPanelModel::forgetFileAnswers()
{
    // The answers stay shown until fresh ones come; checks already asked are
    // dropped, the next refresh asks again.
    for (FileAnswer &answer : m_fileAvailability)
        answer.current = false;
    // Has to go together with the new generation below. The dropped checks never report back, so
    // ids left here would block any further check of those rows.
    m_fileChecksWaiting.clear();
    if (m_fileWork)
        ++m_fileWork->generation;
}

namespace {

/// The full plain text of a rich row; nothing (with the reason in `errors`)
/// when it cannot be read.
std::optional<QString> fullPlainText(const std::optional<QByteArray> &payload, const QUuid &id, ClipboardItemKind kind,
                                     QStringList &errors)
{
    const QString uuid = uuidText(id);
    if (!payload) {
        errors.append(QStringLiteral("copyAsPlain: payload nil for %1").arg(uuid));
        return std::nullopt;
    }
    if (kind == ClipboardItemKind::Rtf || kind == ClipboardItemKind::Html) {
        std::optional<QString> text = RichTextPayload::plainText(*payload, kind);
        if (!text)
            errors.append(QStringLiteral("copyAsPlain: %1 undecodable for %2")
                              .arg(kind == ClipboardItemKind::Rtf ? QStringLiteral("rtf") : QStringLiteral("html"),
                                   uuid));
        return text;
    }
    // The other kinds have no richer form to convert, so this returns nothing without noting an
    // error.
    if (kind != ClipboardItemKind::Multi)
        return std::nullopt;
    const std::optional<MultiRepresentationPayload> multi = MultiRepresentationPayload::fromSerialized(*payload);
    if (!multi) {
        errors.append(QStringLiteral("copyAsPlain: multi blob undecodable for %1").arg(uuid));
        return std::nullopt;
    }
    // A plain representation is taken as it is, even when empty. RTF and then HTML count only when
    // their rendering has some text; an empty or failed RTF rendering leads on to HTML.
    const auto &reps = multi->reps();
    if (reps.contains(RichRepUTI::plain()))
        return QString::fromUtf8(reps.value(RichRepUTI::plain()));
    if (reps.contains(RichRepUTI::rtf())) {
        if (const auto text = RichTextPayload::plainTextFromRTF(reps.value(RichRepUTI::rtf())); text && !text->isEmpty())
            return text;
    }
    if (reps.contains(RichRepUTI::html())) {
        if (const auto text = RichTextPayload::plainTextFromHTML(reps.value(RichRepUTI::html())); text && !text->isEmpty())
            return text;
    }
    errors.append(QStringLiteral("copyAsPlain: multi plain unrecoverable for %1").arg(uuid));
    return std::nullopt;
}

} // namespace

// The outcome of preparing a copy. The pasteboard is not touched while a plan is made; `write`
// carries the data along, and finishCopy() runs it if the copy is still the latest.
struct ClipboardPanelModel::CopyPlan {
    /// Writes the clipboard; empty: nothing is written.
    std::function<void(PanelPasteboardWriting &)> write;
    /// What went wrong on the way, logged on the main thread.
    QStringList errors;
    /// The incomplete-text notice's new state, when the copy decides it.
    std::optional<bool> textIncomplete;
    /// A file row's files were not all at their places: they are looked for
    /// on the file worker, and the row can be copied once it answers.
    bool lookForFiles = false;
};

// Works out what a copy will write, using only its arguments so that it can run on the store
// worker. A null `resolver` means that moved files must not be searched for here; startCopy()
// passes one only when everything runs in place. A plan returned without `write` leaves the
// pasteboard as it is.
ClipboardPanelModel::CopyPlan ClipboardPanelModel::planCopy(const ClipboardHistoryStore &store, const ClipboardRow &row,
                                                            CopyKind kind, bool payloadSuppressed,
                                                            const std::optional<QList<QUrl>> &cachedFiles,
                                                            const FileResolver *resolver)
{
    CopyPlan plan;
    const QString uuid = uuidText(row.id);
    if (kind == CopyKind::PlainText) {
        std::optional<QString> text;
        try {
            text = fullPlainText(store.payload(row.id), row.id, row.kind, plan.errors);
        } catch (const std::exception &error) {
            plan.errors.append(QStringLiteral("copyAsPlain payload fetch failed: %1").arg(describe(error)));
        }
        // This branch ends with a write in each case: when the full text cannot be had, the
        // preview takes its place and the reason stands in `errors`.
        plan.write = [text = text.value_or(row.preview)](PanelPasteboardWriting &pasteboard) { pasteboard.copy(text); };
        return plan;
    }
    // The store is not read here, and textIncomplete stays unset, so the notice keeps its present
    // state.
    if (row.kind == ClipboardItemKind::Text && payloadSuppressed) {
        plan.write = [text = row.preview](PanelPasteboardWriting &pasteboard) { pasteboard.copy(text); };
        return plan;
    }
    // A file row's files as the file worker found them (a moved file searched
    // for there), while they are all still in place.
    if (row.kind == ClipboardItemKind::FileURL && cachedFiles && !cachedFiles->isEmpty() && allExist(*cachedFiles)) {
        plan.write = [files = *cachedFiles](PanelPasteboardWriting &pasteboard) { pasteboard.copyFiles(files); };
        return plan;
    }

    // Stays empty when the store has no payload, and also when reading a text's payload fails.
    std::optional<QByteArray> payload;
    try {
        payload = store.payload(row.id);
    } catch (const std::exception &error) {
        switch (row.kind) {
        // Only a text goes on after a failed read, because its preview may hold all of it. The
        // other kinds need the payload and return without a write.
        case ClipboardItemKind::Text:
            plan.errors.append(QStringLiteral("panel copy(text) payload fetch failed: %1").arg(describe(error)));
            break;
        case ClipboardItemKind::Rtf:
        case ClipboardItemKind::Html:
            plan.errors.append(QStringLiteral("panel copy(rich) failed: %1").arg(describe(error)));
            return plan;
        case ClipboardItemKind::Image:
            plan.errors.append(QStringLiteral("panel copy(image) failed: %1").arg(describe(error)));
            return plan;
        case ClipboardItemKind::FileURL:
            plan.errors.append(QStringLiteral("panel copy(files): payload fetch failed for %1").arg(uuid));
            return plan;
        case ClipboardItemKind::Multi:
            plan.errors.append(QStringLiteral("panel copy(multi) failed: %1").arg(describe(error)));
            return plan;
        }
    }

    switch (row.kind) {
    case ClipboardItemKind::Text: {
        if (payload) {
            // Set to false and not left unset, so that a complete text takes back the notice
            // raised by an earlier one.
            plan.textIncomplete = false;
            plan.write = [text = QString::fromUtf8(*payload)](PanelPasteboardWriting &pasteboard) {
                pasteboard.copy(text);
            };
            return plan;
        }
        // Without its payload a text is whole only when its preview holds all
        // of it; pasting the beginning of a longer text would lose the rest unseen.
        if (row.byteSize > row.preview.toUtf8().size()) {
            // A text of 3000 bytes has a preview of at most 1024, so nothing is written; a text of
            // 200 bytes fits into its preview and is copied from there.
            plan.errors.append(
                QStringLiteral("panel copy(text): only the preview of %1 is kept; nothing written").arg(uuid));
            plan.textIncomplete = true;
            return plan;
        }
        plan.textIncomplete = false;
        plan.write = [text = row.preview](PanelPasteboardWriting &pasteboard) { pasteboard.copy(text); };
        return plan;
    }
    case ClipboardItemKind::Rtf:
    case ClipboardItemKind::Html:
        if (!payload) {
            plan.errors.append(QStringLiteral("panel copy(rich): payload nil for %1").arg(uuid));
            return plan;
        }
        plan.write = [data = *payload, kind = row.kind, preview = row.preview](PanelPasteboardWriting &pasteboard) {
            pasteboard.copyRich(data, kind, preview);
        };
        return plan;
    case ClipboardItemKind::Image:
        if (!payload) {
            plan.errors.append(QStringLiteral("panel copy(image): payload nil for %1").arg(uuid));
            return plan;
        }
        plan.write = [data = *payload](PanelPasteboardWriting &pasteboard) { pasteboard.copyImage(data); };
        return plan;
    case ClipboardItemKind::FileURL: {
        // A missing payload and one that cannot be decoded end the same way, with no files to
        // copy.
        const std::optional<ClipboardFilePayload> files =
            payload ? ClipboardFilePayload::fromSerialized(*payload) : std::nullopt;
        if (!files) {
            plan.errors.append(QStringLiteral("panel copy(files): payload nil/corrupt for %1").arg(uuid));
            return plan;
        }
        // Without the file worker's answer only the files' recorded places are
        // looked at here; the search for moved files is the file worker's.
        const QList<QUrl> urls = resolver ? (*resolver)(*files) : files->urlsInPlace();
        // Without a resolver each recorded file must be in place: 2 found out of 3 sends the row
        // to the file worker. With a resolver the 2 files are copied, and only an empty list
        // fails.
        if (urls.isEmpty() || (!resolver && urls.size() < qsizetype(files->entries().size()))) {
            if (!resolver) {
                plan.errors.append(
                    QStringLiteral("panel copy(files): not at their places, looked for in the background: %1").arg(uuid));
                // No write is set, so this copy reports false; finishCopy() starts the search, and
                // a later copy can use its answer.
                plan.lookForFiles = true;
                return plan;
            }
            plan.errors.append(QStringLiteral("panel copy(files): unavailable for %1").arg(uuid));
            return plan;
        }
        plan.write = [urls](PanelPasteboardWriting &pasteboard) { pasteboard.copyFiles(urls); };
        return plan;
    }
    case ClipboardItemKind::Multi: {
        std::optional<MultiRepresentationPayload> multi =
            payload ? MultiRepresentationPayload::fromSerialized(*payload) : std::nullopt;
        if (!multi) {
            plan.errors.append(QStringLiteral("panel copy(multi): payload nil/corrupt for %1").arg(uuid));
            return plan;
        }
        plan.write = [multi = std::move(*multi)](PanelPasteboardWriting &pasteboard) { pasteboard.copyMulti(multi); };
        return plan;
    }
    }
    // Reached only if `kind` holds a value outside the enumeration; the plan is then empty and
    // writes nothing.
    return plan;
}

void ClipboardPanelModel::copyToPasteboard(const QUuid &id, CopyDone done)
{
    startCopy(id, CopyKind::Exact, std::move(done));
}

// An unknown id or a kind without a richer form is answered with false at once. The copy serial is
// not raised for it, so a copy already under way still finishes.
void ClipboardPanelModel::copyAsPlainText(const QUuid &id, CopyDone done)
{
    const ClipboardRow *found = row(id);
    if (!found || (found->kind != ClipboardItemKind::Rtf && found->kind != ClipboardItemKind::Html
                   && found->kind != ClipboardItemKind::Multi)) {
        if (done)
            done(false);
        return;
    }
    startCopy(id, CopyKind::PlainText, std::move(done));
}

void ClipboardPanelModel::startCopy(const QUuid &id, CopyKind kind, CopyDone done)
{
    const ClipboardRow *found = row(id);
    if (!found) {
        if (done)
            done(false);
        return;
    }
    // From here on an earlier copy still under way is outdated: finishCopy() compares its number
    // with this one and writes nothing for it.
    const quint64 serial = ++m_copySerial;
    const ClipboardRow row = *found;
    std::optional<QList<QUrl>> cachedFiles;
    // An answer marked outdated is used too, because planCopy() checks that the files exist before
    // it relies on them.
    if (row.kind == ClipboardItemKind::FileURL && m_fileWork) {
        if (const auto answer = m_fileAvailability.constFind(id); answer != m_fileAvailability.constEnd())
            cachedFiles = answer->files;
    }
    if (!m_mainQueue) {
        // In place, the resolver may search for moved files, as there is no worker to leave that
        // to.
        finishCopy(serial, id,
                   planCopy(m_store, row, kind, m_payloadPasteSuppressed, cachedFiles, &m_fileResolver), done);
        return;
    }
    m_copyWaiting = true;
    std::weak_ptr<ClipboardPanelModel *> model = m_self;
    storeWork().queue.async([serial, row, kind, suppressed = m_payloadPasteSuppressed, cachedFiles, &store = m_store,
                             mainQueue = m_mainQueue, model, done = std::move(done)] {
        // When the model is gone, the plan is not made and `done` is not called.
        if (model.expired())
            return;
        // Passing no resolver keeps a long search for moved files off this worker, where it would
        // hold up refreshes and writes queued behind it.
        auto plan = std::make_shared<CopyPlan>(planCopy(store, row, kind, suppressed, cachedFiles, nullptr));
        mainQueue->post([model, serial, id = row.id, plan, done] {
            if (const auto self = model.lock())
                (*self)->finishCopy(serial, id, *plan, done);
        });
    });
}

// Takes a finished plan on the model's thread. An outdated one reports false before anything else,
// so its errors and its notice are dropped and m_copyWaiting stays set for the later copy.
void ClipboardPanelModel::finishCopy(quint64 serial, const QUuid &id, const CopyPlan &plan, const CopyDone &done)
{
    if (serial != m_copySerial) {
        // A later copy back was asked meanwhile: only that one writes.
        if (done)
            done(false);
        return;
    }
    m_copyWaiting = false;
    for (const QString &error : plan.errors)
        ClipboardLogger::ui().error(error);
    if (plan.textIncomplete)
        setFlag(m_textIncomplete, *plan.textIncomplete);
    if (plan.lookForFiles && m_fileWork) {
        std::vector<FileCheck> checks;
        // If a check of this row is already under way, its answer will do. Otherwise the check is
        // asked without cached files, so that the bookmarks are resolved afresh.
        if (!m_fileChecksWaiting.contains(id)) {
            m_fileChecksWaiting.insert(id);
            checks.push_back(FileCheck{id, std::nullopt});
        }
        startFileChecks(std::move(checks));
    }
    // Runs after the notice is updated and before `done`, so `done` finds the pasteboard call
    // already made.
    if (plan.write)
        plan.write(m_pasteboard);
    // True means that the plan had something to write and was run; the pasteboard's own result is
    // not asked for.
    if (done)
        done(bool(plan.write));
}

// Runs `change` on the store worker and then `done` on the model's thread. Nothing here catches
// exceptions, so `change` must put failures into its outcome, and it must not touch the model.
// `done` may capture `this`, because the posted call first makes sure that the model still exists.
// Without a main queue both run before this returns.
void ClipboardPanelModel::write(std::function<WriteOutcome(ClipboardHistoryStore &)> change,
                                std::function<void(const WriteOutcome &)> done)
{
    if (!m_mainQueue) {
        done(change(m_store));
        return;
    }
    std::weak_ptr<ClipboardPanelModel *> model = m_self;
    storeWork().queue.async([change = std::move(change), done = std::move(done), &store = m_store,
                             mainQueue = m_mainQueue, model] {
        // A write asked is made even when the panel is going: the person asked for it.
        auto outcome = std::make_shared<WriteOutcome>(change(store));
        mainQueue->post([model, outcome, done] {
            if (model.lock())
                done(*outcome);
        });
    });
}

void ClipboardPanelModel::setPinned(bool pinned, const QUuid &id)
{
    write(
        [pinned, id](ClipboardHistoryStore &store) {
            WriteOutcome outcome;
            try {
                store.setPinned(pinned, id);
            } catch (const ClipboardStoreError &) {
                // Any ClipboardStoreError counts as the limit being reached; other failures are
                // kept as text in `error`.
                outcome.pinLimitReached = true;
            } catch (const std::exception &error) {
                outcome.error = QStringLiteral("panel pin toggle failed: %1").arg(describe(error));
            }
            return outcome;
        },
        [this, pinned](const WriteOutcome &outcome) {
            // Three outcomes: the limit raises the notice, success takes it back, and any other
            // failure is only logged and leaves the notice as it was.
            if (outcome.pinLimitReached)
                setFlag(m_pinLimitReached, true);
            else if (outcome.error.isEmpty())
                setFlag(m_pinLimitReached, false);
            else
                ClipboardLogger::ui().error(outcome.error);
            // Asked after a failure too, so that the list shows what the store really holds.
            refresh();
            // Waits for that refresh, so the logged counts are those after the change. Capturing
            // `this` is fine, because the waiting calls are kept in the model itself.
            whenRowsCurrent([this, pinned] {
                const auto pinnedRows =
                    std::count_if(m_rows.begin(), m_rows.end(), [](const ClipboardRow &r) { return r.isPinned; });
                ClipboardLogger::ui().notice(
                    QStringLiteral("pin toggle → requested=%1 rows=%2 pinned=%3 limitReached=%4")
                        .arg(pinned ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(m_rows.size())
                        .arg(pinnedRows)
                        .arg(m_pinLimitReached ? QStringLiteral("true") : QStringLiteral("false")));
            });
        });
}

void ClipboardPanelModel::deleteItem(const QUuid &id)
{
    write(
        [id](ClipboardHistoryStore &store) {
            WriteOutcome outcome;
            try {
                store.deleteItem(id);
            } catch (const std::exception &error) {
                outcome.error = QStringLiteral("panel delete failed: %1").arg(describe(error));
            }
            return outcome;
        },
        [this, id](const WriteOutcome &outcome) {
            if (!outcome.error.isEmpty())
                ClipboardLogger::ui().error(outcome.error);
            // Done after a failed deletion as well: a file row that is still there simply gets its
            // files checked again.
            invalidateDecodeCache(id);
            refresh();
        });
}

// `done` runs after a failure too. With a worker it runs once the refresh has been asked for, not
// when the new rows have come; whenRowsCurrent() is there for that.
void ClipboardPanelModel::clearHistory(std::function<void()> done)
{
    write(
        [](ClipboardHistoryStore &store) {
            WriteOutcome outcome;
            try {
                store.clear();
            } catch (const std::exception &error) {
                outcome.error = QStringLiteral("clear history failed: %1").arg(describe(error));
            }
            return outcome;
        },
        [this, done = std::move(done)](const WriteOutcome &outcome) {
            if (!outcome.error.isEmpty())
                ClipboardLogger::sync().error(outcome.error);
            // Comes before the refresh, so that file rows still listed get a fresh check from it
            // and not an answer of the old generation.
            clearDecodeCache();
            refresh();
            if (done)
                done();
        });
}

// Asks for no refresh, unlike pinning, deleting and clearing: the rows shown stay as they are
// until the next refresh().
void ClipboardPanelModel::sweepOlderThan(double cutoff)
{
    write(
        [cutoff](ClipboardHistoryStore &store) {
            WriteOutcome outcome;
            try {
                store.deleteItems(cutoff);
            } catch (const std::exception &error) {
                outcome.error = QStringLiteral("retention sweep failed: %1").arg(describe(error));
            }
            return outcome;
        },
        [this](const WriteOutcome &outcome) {
            if (!outcome.error.isEmpty())
                ClipboardLogger::sync().error(outcome.error);
            // Swept rows take their thumbnails and resolved files with them.
            clearDecodeCache();
        });
}

// Goes through the same worker as the writes, so the answer includes each change asked for
// earlier. No answer comes once the model is gone.
void ClipboardPanelModel::readNewest(int limit, NewestAnswer answer)
{
    struct Newest {
        std::vector<ClipboardItem> items;
        std::optional<QString> failure;
    };
    // Shared by both paths. A store error is turned into text here, since an exception thrown on
    // the worker would not reach the main thread by itself.
    const auto read = [limit](const ClipboardHistoryStore &store) {
        Newest newest;
        try {
            newest.items = store.queryLast(limit);
        } catch (const std::exception &error) {
            newest.failure = describe(error);
        }
        return newest;
    };
    if (!m_mainQueue) {
        Newest newest = read(m_store);
        answer(std::move(newest.items), std::move(newest.failure));
        return;
    }
    std::weak_ptr<ClipboardPanelModel *> model = m_self;
    storeWork().queue.async([read, answer = std::move(answer), &store = m_store, mainQueue = m_mainQueue, model] {
        if (model.expired())
            return;
        auto newest = std::make_shared<Newest>(read(store));
        mainQueue->post([model, newest, answer] {
            if (model.lock())
                answer(std::move(newest->items), std::move(newest->failure));
        });
    });
}

void ClipboardPanelModel::refreshPasteboardAccess()
{
    // Without a provider the pasteboard counts as readable.
    const PasteboardAccessState state = m_access ? m_access->currentAccess() : PasteboardAccessState::Reads;
    if (state == m_pasteboardAccess)
        return;
    m_pasteboardAccess = state;
    m_changed.emit();
}

void ClipboardPanelModel::resetTransientNotices()
{
    forgetFileAnswers();
    // Worked out before the three flags are cleared together, so that listeners get a single
    // signal, or none when no notice was up.
    const bool changed = m_pinLimitReached || m_pasteKeyMissing || m_textIncomplete;
    m_pinLimitReached = m_pasteKeyMissing = m_textIncomplete = false;
    if (changed)
        m_changed.emit();
}

void ClipboardPanelModel::markPasteKeyMissing(bool missing)
{
    setFlag(m_pasteKeyMissing, missing);
}

// Marks the file answers as outdated without asking for new ones; that takes a refresh. The empty
// optional names no single item, where invalidateDecodeCache() sends an id.
void ClipboardPanelModel::clearDecodeCache()
{
    forgetFileAnswers();
    m_thumbnailDrops.emit(std::nullopt);
}

void ClipboardPanelModel::invalidateDecodeCache(const QUuid &id)
{
    // Removed outright, not just marked as outdated, so the old answer is no longer used for this
    // row or its copies.
    m_fileAvailability.remove(id);
    m_thumbnailDrops.emit(std::optional<QUuid>(id));
}

} // namespace ferrick::clipboard
