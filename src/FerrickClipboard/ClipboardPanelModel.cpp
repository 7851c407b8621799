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
        return {};
    }
}

} // namespace

/// The worker thread of the file checks and what it shares with the model.
struct ClipboardPanelModel::FileWork {
    /// Checks asked before the cache was last emptied are skipped, not run.
    std::atomic<quint64> generation{0};
    std::atomic<bool> stopping{false};
    platform::SerialQueue queue{QStringLiteral("clipboard-files")};
};

ClipboardPanelModel::ClipboardPanelModel(ClipboardHistoryStore &store, PanelPasteboardWriting &pasteboard,
                                         const PasteboardAccessProviding *access, platform::MainQueue *mainQueue)
    : m_store(store)
    , m_pasteboard(pasteboard)
    , m_access(access)
    , m_fileResolver(resolveBookmarks)
    , m_mainQueue(mainQueue)
    , m_self(std::make_shared<ClipboardPanelModel *>(this))
{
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

const ClipboardRow *ClipboardPanelModel::row(const QUuid &id) const
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const ClipboardRow &r) { return r.id == id; });
    return it == m_rows.end() ? nullptr : &*it;
}

void ClipboardPanelModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_changed.emit();
}

void ClipboardPanelModel::setFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    m_changed.emit();
}

void ClipboardPanelModel::refresh()
{
    const QString trimmed = m_query.trimmed();
    std::vector<ClipboardRow> rows;
    try {
        if (trimmed.isEmpty()) {
            // The pinned items come on their own: among only the newest 50 an
            // older pinned item would vanish from the list.
            std::vector<ClipboardItem> items = m_store.queryPinned(ClipboardHistoryStore::maxPinned);
            QSet<QUuid> seen;
            for (const ClipboardItem &item : items)
                seen.insert(item.id);
            for (ClipboardItem &item : m_store.queryLast(rowLimit)) {
                if (!seen.contains(item.id))
                    items.push_back(std::move(item));
            }
            rows = orderForDisplay(std::move(items), true);
        } else {
            rows = orderForDisplay(m_store.search(trimmed, rowLimit), false);
        }
    } catch (const std::exception &error) {
        ClipboardLogger::ui().error(QStringLiteral("panel refresh failed: %1").arg(describe(error)));
        rows.clear();
    }
    std::vector<FileCheck> checks;
    for (ClipboardRow &row : rows) {
        if (auto check = fileCheckFor(row))
            checks.push_back(std::move(*check));
    }
    if (rows != m_rows) {
        m_rows = std::move(rows);
        m_changed.emit();
    }
    startFileChecks(std::move(checks));
}

std::vector<ClipboardRow> ClipboardPanelModel::orderForDisplay(std::vector<ClipboardItem> items, bool pinnedFirst)
{
    if (pinnedFirst) {
        std::sort(items.begin(), items.end(), [](const ClipboardItem &a, const ClipboardItem &b) {
            if (a.isPinned != b.isPinned)
                return a.isPinned;
            if (a.createdAt != b.createdAt)
                return a.createdAt > b.createdAt;
            return uuidText(a.id) < uuidText(b.id);
        });
    }
    std::vector<ClipboardRow> rows;
    rows.reserve(items.size());
    for (const ClipboardItem &item : items)
        rows.push_back(ClipboardRow::fromItem(item));
    return rows;
}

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
    if (m_fileChecksWaiting.contains(row.id))
        return std::nullopt;
    // A row found unavailable stays so until the cache is emptied.
    if (answered && answer->current && answer->files.isEmpty())
        return std::nullopt;
    FileCheck check{row.id, answered && answer->current ? std::optional<QList<QUrl>>(answer->files) : std::nullopt};
    if (!m_fileWork) {
        const QList<QUrl> files = checkFiles(m_store, m_fileResolver, check.id, check.cached);
        m_fileAvailability.insert(row.id, FileAnswer{files, true});
        row.isFileUnavailable = files.isEmpty();
        return std::nullopt;
    }
    m_fileChecksWaiting.insert(row.id);
    return check;
}

void ClipboardPanelModel::startFileChecks(std::vector<FileCheck> checks)
{
    if (checks.empty() || !m_fileWork)
        return;
    const quint64 generation = m_fileWork->generation;
    std::weak_ptr<ClipboardPanelModel *> model = m_self;
    FileWork *work = m_fileWork.get();
    work->queue.async([work, generation, checks = std::move(checks), resolver = m_fileResolver, &store = m_store,
                       mainQueue = m_mainQueue, model] {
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
    if (!m_fileWork || generation != m_fileWork->generation)
        return;
    m_fileChecksWaiting.remove(id);
    m_fileAvailability.insert(id, FileAnswer{files, true});
    bool changed = false;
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
    m_fileChecksWaiting.clear();
    if (m_fileWork)
        ++m_fileWork->generation;
}

bool ClipboardPanelModel::copyText(const ClipboardRow &row)
{
    if (m_payloadPasteSuppressed) {
        m_pasteboard.copy(row.preview);
        return true;
    }
    std::optional<QByteArray> payload;
    try {
        payload = m_store.payload(row.id);
    } catch (const std::exception &error) {
        ClipboardLogger::ui().error(QStringLiteral("panel copy(text) payload fetch failed: %1").arg(describe(error)));
    }
    if (payload) {
        setFlag(m_textIncomplete, false);
        m_pasteboard.copy(QString::fromUtf8(*payload));
        return true;
    }
    // Without its payload a text is whole only when its preview holds all of
    // it; pasting the beginning of a longer text would lose the rest unseen.
    if (row.byteSize > row.preview.toUtf8().size()) {
        ClipboardLogger::ui().error(
            QStringLiteral("panel copy(text): only the preview of %1 is kept; nothing written").arg(uuidText(row.id)));
        setFlag(m_textIncomplete, true);
        return false;
    }
    setFlag(m_textIncomplete, false);
    m_pasteboard.copy(row.preview);
    return true;
}

bool ClipboardPanelModel::copyToPasteboard(const QUuid &id)
{
    const ClipboardRow *found = row(id);
    if (!found)
        return false;
    const ClipboardRow row = *found;
    const QString uuid = uuidText(id);
    if (row.kind == ClipboardItemKind::Text)
        return copyText(row);
    // A file row's files as the file worker found them (a moved file searched
    // for there), while they are all still in place.
    if (row.kind == ClipboardItemKind::FileURL && m_fileWork) {
        const auto answer = m_fileAvailability.constFind(id);
        if (answer != m_fileAvailability.constEnd() && !answer->files.isEmpty() && allExist(answer->files)) {
            m_pasteboard.copyFiles(answer->files);
            return true;
        }
    }

    std::optional<QByteArray> payload;
    try {
        payload = m_store.payload(id);
    } catch (const std::exception &error) {
        switch (row.kind) {
        case ClipboardItemKind::Rtf:
        case ClipboardItemKind::Html:
            ClipboardLogger::ui().error(QStringLiteral("panel copy(rich) failed: %1").arg(describe(error)));
            break;
        case ClipboardItemKind::Image:
            ClipboardLogger::ui().error(QStringLiteral("panel copy(image) failed: %1").arg(describe(error)));
            break;
        case ClipboardItemKind::FileURL:
            ClipboardLogger::ui().error(QStringLiteral("panel copy(files): payload fetch failed for %1").arg(uuid));
            break;
        default:
            ClipboardLogger::ui().error(QStringLiteral("panel copy(multi) failed: %1").arg(describe(error)));
            break;
        }
        return false;
    }

    switch (row.kind) {
    case ClipboardItemKind::Rtf:
    case ClipboardItemKind::Html:
        if (!payload) {
            ClipboardLogger::ui().error(QStringLiteral("panel copy(rich): payload nil for %1").arg(uuid));
            return false;
        }
        m_pasteboard.copyRich(*payload, row.kind, row.preview);
        return true;
    case ClipboardItemKind::Image:
        if (!payload) {
            ClipboardLogger::ui().error(QStringLiteral("panel copy(image): payload nil for %1").arg(uuid));
            return false;
        }
        m_pasteboard.copyImage(*payload);
        return true;
    case ClipboardItemKind::FileURL: {
        const std::optional<ClipboardFilePayload> files =
            payload ? ClipboardFilePayload::fromSerialized(*payload) : std::nullopt;
        if (!files) {
            ClipboardLogger::ui().error(QStringLiteral("panel copy(files): payload nil/corrupt for %1").arg(uuid));
            return false;
        }
        // Without the worker's answer only the files' recorded places are
        // looked at here; the search for moved files runs on the worker, and
        // the row can be copied once it answers.
        const QList<QUrl> urls = m_fileWork ? files->urlsInPlace() : m_fileResolver(*files);
        if (urls.isEmpty() || (m_fileWork && urls.size() < qsizetype(files->entries().size()))) {
            if (m_fileWork) {
                ClipboardLogger::ui().error(
                    QStringLiteral("panel copy(files): not at their places, looked for in the background: %1").arg(uuid));
                std::vector<FileCheck> checks;
                if (!m_fileChecksWaiting.contains(id)) {
                    m_fileChecksWaiting.insert(id);
                    checks.push_back(FileCheck{id, std::nullopt});
                }
                startFileChecks(std::move(checks));
                return false;
            }
            ClipboardLogger::ui().error(QStringLiteral("panel copy(files): unavailable for %1").arg(uuid));
            return false;
        }
        m_pasteboard.copyFiles(urls);
        return true;
    }
    case ClipboardItemKind::Multi: {
        const std::optional<MultiRepresentationPayload> multi =
            payload ? MultiRepresentationPayload::fromSerialized(*payload) : std::nullopt;
        if (!multi) {
            ClipboardLogger::ui().error(QStringLiteral("panel copy(multi): payload nil/corrupt for %1").arg(uuid));
            return false;
        }
        m_pasteboard.copyMulti(*multi);
        return true;
    }
    case ClipboardItemKind::Text:
        break;
    }
    return false;
}

std::optional<QString> ClipboardPanelModel::fullPlainText(const QUuid &id, ClipboardItemKind kind)
{
    const QString uuid = uuidText(id);
    std::optional<QByteArray> payload;
    try {
        payload = m_store.payload(id);
    } catch (const std::exception &error) {
        ClipboardLogger::ui().error(QStringLiteral("copyAsPlain payload fetch failed: %1").arg(describe(error)));
        return std::nullopt;
    }
    if (!payload) {
        ClipboardLogger::ui().error(QStringLiteral("copyAsPlain: payload nil for %1").arg(uuid));
        return std::nullopt;
    }
    if (kind == ClipboardItemKind::Rtf || kind == ClipboardItemKind::Html) {
        std::optional<QString> text = RichTextPayload::plainText(*payload, kind);
        if (!text)
            ClipboardLogger::ui().error(QStringLiteral("copyAsPlain: %1 undecodable for %2")
                                            .arg(kind == ClipboardItemKind::Rtf ? QStringLiteral("rtf")
                                                                                 : QStringLiteral("html"),
                                                 uuid));
        return text;
    }
    if (kind != ClipboardItemKind::Multi)
        return std::nullopt;
    const std::optional<MultiRepresentationPayload> multi = MultiRepresentationPayload::fromSerialized(*payload);
    if (!multi) {
        ClipboardLogger::ui().error(QStringLiteral("copyAsPlain: multi blob undecodable for %1").arg(uuid));
        return std::nullopt;
    }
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
    ClipboardLogger::ui().error(QStringLiteral("copyAsPlain: multi plain unrecoverable for %1").arg(uuid));
    return std::nullopt;
}

void ClipboardPanelModel::copyAsPlainText(const QUuid &id)
{
    const ClipboardRow *found = row(id);
    if (!found)
        return;
    const ClipboardRow row = *found;
    if (row.kind != ClipboardItemKind::Rtf && row.kind != ClipboardItemKind::Html
        && row.kind != ClipboardItemKind::Multi)
        return;
    m_pasteboard.copy(fullPlainText(id, row.kind).value_or(row.preview));
}

void ClipboardPanelModel::setPinned(bool pinned, const QUuid &id)
{
    try {
        m_store.setPinned(pinned, id);
        setFlag(m_pinLimitReached, false);
    } catch (const ClipboardStoreError &) {
        setFlag(m_pinLimitReached, true);
    } catch (const std::exception &error) {
        ClipboardLogger::ui().error(QStringLiteral("panel pin toggle failed: %1").arg(describe(error)));
    }
    refresh();
    const auto pinnedRows = std::count_if(m_rows.begin(), m_rows.end(), [](const ClipboardRow &r) { return r.isPinned; });
    ClipboardLogger::ui().notice(QStringLiteral("pin toggle → requested=%1 rows=%2 pinned=%3 limitReached=%4")
                                     .arg(pinned ? QStringLiteral("true") : QStringLiteral("false"))
                                     .arg(m_rows.size())
                                     .arg(pinnedRows)
                                     .arg(m_pinLimitReached ? QStringLiteral("true") : QStringLiteral("false")));
}

void ClipboardPanelModel::deleteItem(const QUuid &id)
{
    try {
        m_store.deleteItem(id);
    } catch (const std::exception &error) {
        ClipboardLogger::ui().error(QStringLiteral("panel delete failed: %1").arg(describe(error)));
    }
    invalidateDecodeCache(id);
    refresh();
}

int ClipboardPanelModel::slotsUsed() const
{
    try {
        return int(m_store.countUnpinned());
    } catch (const std::exception &error) {
        ClipboardLogger::ui().error(QStringLiteral("countUnpinned failed: %1").arg(describe(error)));
        return 0;
    }
}

void ClipboardPanelModel::refreshPasteboardAccess()
{
    const PasteboardAccessState state = m_access ? m_access->currentAccess() : PasteboardAccessState::Reads;
    if (state == m_pasteboardAccess)
        return;
    m_pasteboardAccess = state;
    m_changed.emit();
}

void ClipboardPanelModel::resetTransientNotices()
{
    forgetFileAnswers();
    const bool changed = m_pinLimitReached || m_pasteKeyMissing || m_textIncomplete;
    m_pinLimitReached = m_pasteKeyMissing = m_textIncomplete = false;
    if (changed)
        m_changed.emit();
}

void ClipboardPanelModel::markPasteKeyMissing(bool missing)
{
    setFlag(m_pasteKeyMissing, missing);
}

void ClipboardPanelModel::clearDecodeCache()
{
    forgetFileAnswers();
    m_thumbnailDrops.emit(std::nullopt);
}

void ClipboardPanelModel::invalidateDecodeCache(const QUuid &id)
{
    m_fileAvailability.remove(id);
    m_thumbnailDrops.emit(std::optional<QUuid>(id));
}

} // namespace ferrick::clipboard
