/*
 * Turns the contents of a pasteboard into file URLs and hands them to a receiver callback, one
 * item per file. Three readings are tried in order, each only when the earlier ones found nothing:
 * URL lists, file URLs written as text, then existing absolute paths. Along the way the call
 * writes its progress into a shared record, so the record describes the latest call whichever way
 * it ended. The result is empty on success and otherwise holds a message.
 */
#include "FerrickShelf/ShelfServiceProvider.h"

#include "FerrickClipboard/PasteboardTypeTable.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace ferrick::shelf {

namespace {

const QString uriList = QStringLiteral("text/uri-list");

QStringList textLines(const ShelfPasteboardItem &item)
{
    // The first target in table order that the item carries wins, even if it decodes to no lines.
    // Splitting on the line feed leaves any carriage return in place, so callers trim each line.
    for (const QString &target : clipboard::PasteboardTypeTable::textTargets())
        if (const auto it = item.constFind(target); it != item.constEnd())
            return clipboard::PasteboardTypeTable::decodeText(target, it.value()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return {};
}

} // namespace

ShelfServiceProvider::ShelfServiceProvider(std::function<bool(const QList<ShelfPasteboardItem> &)> receive,
                                           std::function<bool()> isSuppressed, ShelfServiceSuppression &suppression,
                                           std::function<double()> now)
    : m_receive(std::move(receive))
    , m_isSuppressed(std::move(isSuppressed))
    , m_suppression(suppression)
    , m_now(std::move(now))
{
}

std::optional<QString> ShelfServiceProvider::addToShelf(const QList<ShelfPasteboardItem> &items,
                                                        const QString &pasteboardName)
{
    ShelfServiceSuppression &record = m_suppression;
    // The clock is called unchecked, so it must not be empty, unlike the other two callbacks.
    record.lastCallAt = m_now();
    record.lastPasteboardName = pasteboardName;
    record.lastItemCount = int(items.size());
    record.lastTypes.clear();
    for (const ShelfPasteboardItem &item : items)
        for (const QString &type : item.keys())
            if (!record.lastTypes.contains(type))
                record.lastTypes.append(type);
    record.lastURLCount = 0;
    record.lastReadPath = QStringLiteral("none");
    record.lastReceived = false;
    record.lastShelfDelta = 0;
    // Set before the check so that the early return leaves a correct outcome; later steps
    // overwrite it.
    record.lastOutcome = QStringLiteral("suppressed");
    if (m_isSuppressed && m_isSuppressed())
        return suppressedText;

    // Files by their URL lists first, then file URLs written as text, then plain paths that exist.
    QList<QUrl> urls;
    for (const ShelfPasteboardItem &item : items)
        if (const auto it = item.constFind(uriList); it != item.constEnd())
            urls.append(clipboard::PasteboardTypeTable::fileURLs(it.value()));
    if (!urls.isEmpty()) {
        record.lastReadPath = QStringLiteral("readObjects");
    } else {
        for (const ShelfPasteboardItem &item : items)
            for (const QString &line : textLines(item)) {
                // A plain path such as /tmp/a.txt has no file scheme, so it fails isLocalFile and
                // is left for the next pass.
                const QUrl url(line.trimmed(), QUrl::StrictMode);
                if (url.isValid() && url.isLocalFile())
                    urls.append(url);
            }
        if (!urls.isEmpty())
            record.lastReadPath = QStringLiteral("fileURLString");
    }
    if (urls.isEmpty()) {
        for (const ShelfPasteboardItem &item : items)
            for (const QString &line : textLines(item)) {
                const QString path = line.trimmed();
                // Relative paths are skipped, since they would resolve against the process's
                // working directory.
                if (QDir::isAbsolutePath(path) && QFileInfo::exists(path))
                    urls.append(QUrl::fromLocalFile(QDir::cleanPath(path)));
            }
        if (!urls.isEmpty())
            record.lastReadPath = QStringLiteral("filenames");
    }
    record.lastOutcome = QStringLiteral("no-files");
    record.lastURLCount = int(urls.size());
    if (urls.isEmpty())
        return noFilesText;

    QList<ShelfPasteboardItem> files;
    // One item listing three files becomes three items here; duplicates are kept.
    for (const QUrl &url : urls)
        files.append({{uriList, url.toEncoded()}});
    // An empty receiver counts as a refusal.
    const bool received = m_receive && m_receive(files);
    record.lastReceived = received;
    record.lastOutcome = received ? QStringLiteral("received") : QStringLiteral("receive-false");
    if (!received)
        return notAddedText;
    return std::nullopt;
}

} // namespace ferrick::shelf
