/*
 * Decodes thumbnail blobs and keeps the images in a hash by row id, beside a list of ids from
 * least to most recently used. Both hold the same ids, each once, so every change must update
 * both.
 */
#include "FerrickClipboard/RowDecodeCache.h"

namespace ferrick::clipboard {

QImage RowDecodeCache::decodedImage(const ClipboardRow &row)
{
    if ((row.kind != ClipboardItemKind::Image && row.kind != ClipboardItemKind::FileURL) || !row.thumbnailBlob)
        return {};
    // A hit does not compare blobs; a row whose thumbnail changed needs invalidate() first.
    const auto cached = m_images.constFind(row.id);
    if (cached != m_images.constEnd()) {
        m_order.removeOne(row.id);
        m_order.append(row.id);
        return *cached;
    }
    QImage image;
    if (!image.loadFromData(*row.thumbnailBlob) || image.isNull())
        return {};
    m_images.insert(row.id, image);
    m_order.append(row.id);
    while (m_order.size() > capacity)
        m_images.remove(m_order.takeFirst());
    return image;
}

void RowDecodeCache::clear()
{
    m_images.clear();
    m_order.clear();
}

void RowDecodeCache::invalidate(const QUuid &id)
{
    m_images.remove(id);
    m_order.removeOne(id);
}

} // namespace ferrick::clipboard
