/*
 * Joins byte chunks and returns the lines they complete, decoding each line separately so that a
 * broken one cannot disturb the next.
 */
#include "FerrickMedia/MediaLineBuffer.h"

#include <QStringDecoder>

namespace ferrick::media {

QStringList MediaLineBuffer::append(const QByteArray &chunk)
{
    m_data.append(chunk);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype end = m_data.indexOf('\n'); end >= 0; end = m_data.indexOf('\n', start)) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = decoder.decode(QByteArrayView(m_data).sliced(start, end - start));
        if (!decoder.hasError())
            lines.append(std::move(line));
        start = end + 1;
    }
    m_data.remove(0, start);
    // Measured after the finished lines are removed, so a large chunk made of complete lines is
    // not lost.
    if (m_data.size() > m_overflowCap)
        m_data.clear();
    return lines;
}

} // namespace ferrick::media
