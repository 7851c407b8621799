/*
 * Turns dropped items, given as MIME types with bytes, into shelf payloads and adds them to the
 * shelf. Each item is tried as local files, then PNG, then TIFF, then text, and the first form
 * that applies ends the search. Web addresses are set aside during the walk and used only if the
 * whole drop gave no payload.
 */
#include "FerrickShelf/ShelfDrop.h"

#include "FerrickShelf/ShelfController.h"

#include "FerrickClipboard/PasteboardTypeTable.h"

#include <QUrl>

namespace ferrick::shelf {

namespace {

const QString uriList = QStringLiteral("text/uri-list");

std::optional<QString> textOf(const ShelfPasteboardItem &item)
{
    // The table's order decides which text form wins; one that decodes to an empty string is
    // passed over for the next.
    for (const QString &target : clipboard::PasteboardTypeTable::textTargets()) {
        const auto it = item.constFind(target);
        if (it == item.constEnd())
            continue;
        const QString text = clipboard::PasteboardTypeTable::decodeText(target, it.value());
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

/// The web addresses of a uri-list, in order.
QStringList otherURLs(const QByteArray &bytes)
{
    QStringList urls;
    for (QByteArray line : bytes.split('\n')) {
        // Trimming also removes the carriage return that splitting at line feeds leaves behind.
        // Lines starting with # are comments in a uri-list.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        // A line without a scheme, such as "notes.txt", is parsed as a relative address and left
        // out.
        if (url.isValid() && !url.isLocalFile() && !url.scheme().isEmpty())
            urls.append(url.toString());
    }
    return urls;
}

} // namespace

std::vector<DroppedPayload> PasteboardShelfMapper::payloads(const QList<ShelfPasteboardItem> &items)
{
    std::vector<DroppedPayload> result;
    QStringList webAddresses;
    for (const ShelfPasteboardItem &item : items) {
        if (const auto uris = item.constFind(uriList); uris != item.constEnd()) {
            const QList<QUrl> files = clipboard::PasteboardTypeTable::fileURLs(uris.value());
            // A list that names local files settles the item even when none of them is shelfable:
            // its image and text forms are then not tried.
            if (!files.isEmpty()) {
                // A pipe, socket, device or kernel file is no payload: the tools would block on it.
                for (const QUrl &url : files)
                    if (ShelfFileLocator::isShelfable(url.toLocalFile()))
                        result.push_back(ShelfFile{url.toLocalFile()});
                continue;
            }
            webAddresses.append(otherURLs(uris.value()));
        }
        if (const auto png = item.constFind(QStringLiteral("image/png")); png != item.constEnd()) {
            result.push_back(ShelfImage{png.value(), QStringLiteral("png")});
            continue;
        }
        if (const auto tiff = item.constFind(QStringLiteral("image/tiff")); tiff != item.constEnd()) {
            result.push_back(ShelfImage{tiff.value(), QStringLiteral("tiff")});
            continue;
        }
        if (std::optional<QString> text = textOf(item))
            result.push_back(ShelfText{*text});
    }
    // The test covers the whole drop, not one item: a single image among the items is enough to
    // leave the addresses out. Two items holding just one address each become one text of two
    // lines.
    if (result.empty() && !webAddresses.isEmpty())
        result.push_back(ShelfText{webAddresses.join(QLatin1Char('\n'))});
    return result;
}

bool ShelfDropRouter::receive(const QList<ShelfPasteboardItem> &items, ShelfController &controller)
{
    const std::vector<DroppedPayload> payloads = PasteboardShelfMapper::payloads(items);
    for (const DroppedPayload &payload : payloads)
        controller.add(payload);
    return !payloads.empty();
}

} // namespace ferrick::shelf
