#pragma once

#include <QByteArray>
#include <QStringList>

namespace ferrick::media {

/// Cuts a reader's byte stream into lines. Bytes after the last line feed wait
/// for the next chunk; when they grow beyond `overflowCap` they are dropped. A
/// line that is not UTF-8 is dropped; the next ones still come.
class MediaLineBuffer
{
public:
    explicit MediaLineBuffer(qint64 overflowCap)
        : m_overflowCap(overflowCap)
    {
    }

    /// The lines this chunk completed, in order, without their line feeds.
    QStringList append(const QByteArray &chunk);
    void clear() { m_data.clear(); }
    qint64 overflowCap() const { return m_overflowCap; }
    const QByteArray &pending() const { return m_data; }

private:
    qint64 m_overflowCap;
    QByteArray m_data;
};

} // namespace ferrick::media
