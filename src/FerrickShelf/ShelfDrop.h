#pragma once

#include "FerrickShelf/ShelfItem.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <vector>

namespace ferrick::shelf {

class ShelfController;

/// One dropped or handed-over item: MIME type → bytes.
using ShelfPasteboardItem = QMap<QString, QByteArray>;

/// What a dropped item becomes on the shelf (the cases of `ShelfItemKind`).
using DroppedPayload = ShelfItemKind;

namespace PasteboardShelfMapper {
/// The payloads of the items, in order. An item's `text/uri-list` gives one
/// file per `file:` line; only local files make file items, and only those the
/// shelf may hold (ShelfFileLocator::isShelfable: no pipes, devices, sockets
/// or kernel files). An item without files gives a PNG image, else a TIFF image, else its text when not empty.
/// Web addresses never become files: a drop that carries nothing but web
/// addresses gives them as one text.
std::vector<DroppedPayload> payloads(const QList<ShelfPasteboardItem> &items);
} // namespace PasteboardShelfMapper

namespace ShelfDropRouter {
/// Adds every payload of the items to the shelf in order (the last ends on
/// top); true when the items carried at least one payload, whether or not
/// the shelf took it.
bool receive(const QList<ShelfPasteboardItem> &items, ShelfController &controller);
} // namespace ShelfDropRouter

} // namespace ferrick::shelf
