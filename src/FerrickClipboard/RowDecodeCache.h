#pragma once

#include "FerrickClipboard/ClipboardRow.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QUuid>

namespace ferrick::clipboard {

/// Decoded thumbnails of image and file rows, so redrawing the list does not
/// decode again. Holds at most `capacity` images, dropping the least recently
/// used. A blob that does not decode is not kept and is tried again. Main thread.
class RowDecodeCache final
{
public:
    static constexpr int capacity = 200;

    /// The row's thumbnail; a null image for rows of other kinds, without a
    /// thumbnail, or whose thumbnail does not decode.
    QImage decodedImage(const ClipboardRow &row);
    void clear();
    void invalidate(const QUuid &id);
    int size() const { return int(m_images.size()); }

private:
    QHash<QUuid, QImage> m_images;
    QList<QUuid> m_order;
};

} // namespace ferrick::clipboard
