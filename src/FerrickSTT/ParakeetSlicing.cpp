/*
 * Splits a canonical WAV recording into short piece files and joins the texts recognised from
 * them. canonicalFrameCount() gives the length that segmentRanges() divides, and writePiece()
 * turns one resulting range into a file of its own. The ranges are half-open and adjoin, so
 * together they cover the recording without gap or overlap. Positions count 2-byte frames after
 * the 44-byte header, and readFrames() seeks before it reads, so the earlier position of the
 * shared QFile does not matter.
 */
#include "FerrickSTT/ParakeetSlicing.h"

#include "FerrickSTT/PauseCut.h"
#include "FerrickSTT/STTTempStore.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace ferrick::stt::ParakeetSlicing {

namespace {

constexpr int wavHeaderBytes = 44;

void putU32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void putU16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

// A short read counts as failure, so a range that runs past the end of the file gives none instead
// of fewer samples.
std::optional<QByteArray> readFrames(QFile &file, FrameRange range)
{
    const qint64 count = (range.second - range.first) * 2;
    if (count < 0 || !file.seek(wavHeaderBytes + 2 * range.first))
        return std::nullopt;
    QByteArray bytes = file.read(count);
    if (bytes.size() != count)
        return std::nullopt;
    return bytes;
}

} // namespace

QByteArray canonicalHeader(std::int64_t frames)
{
    // The clamp keeps 36 + dataBytes within 32 bits. 16000 frames give 32000 data bytes and a RIFF
    // size of 32036.
    const quint32 dataBytes = static_cast<quint32>(std::clamp<std::int64_t>(frames * 2, 0, 0xFFFFFFFFLL - 36));
    QByteArray header;
    header.reserve(wavHeaderBytes);
    header.append("RIFF", 4);
    putU32(header, 36 + dataBytes);
    header.append("WAVEfmt ", 8);
    putU32(header, 16);
    putU16(header, 1);     // PCM
    putU16(header, 1);     // mono
    putU32(header, 16000); // frames per second
    putU32(header, 32000); // bytes per second
    putU16(header, 2);     // bytes per frame
    putU16(header, 16);    // bits per sample
    header.append("data", 4);
    putU32(header, dataBytes);
    return header;
}

std::optional<std::int64_t> canonicalFrameCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(wavHeaderBytes);
    if (head.size() != wavHeaderBytes)
        return std::nullopt;
    const qint64 length = file.size();
    if (length < wavHeaderBytes)
        return std::nullopt;
    const QByteArray canonical = canonicalHeader(0);
    // Compares bytes 0 to 3 and 8 to 39, which leaves out the two size fields at 4 and 40.
    if (head.left(4) != canonical.left(4) || head.mid(8, 32) != canonical.mid(8, 32))
        return std::nullopt;
    // The division drops an odd last byte: 32045 bytes still give 16000 frames.
    return (length - wavHeaderBytes) / 2;
}

std::vector<FrameRange> segmentRanges(std::int64_t frameCount, int sampleRate, const SampleReader &samples)
{
    const std::int64_t n = frameCount;
    const std::int64_t r = sampleRate;
    const std::int64_t piece = 15 * r;
    const std::int64_t overshoot = r * 500 / 1000;
    if (n < 1 || piece < 1)
        return {};
    if (n <= piece + overshoot)
        return {{0, n}};
    const std::int64_t minimumWindow = r < 100 ? 10 : r / 100 * 10;
    std::vector<FrameRange> ranges;
    std::int64_t start = 0;
    // A remainder of up to 15.5 s stays whole. A cut takes at most 15 s off a longer one, so the
    // final piece of a divided recording is longer than 0.5 s.
    while (n - start > piece + overshoot) {
        const std::int64_t nominal = start + piece;
        std::int64_t cut = nominal;
        if (samples) {
            const std::int64_t left = n - nominal;
            const std::int64_t further = std::max<std::int64_t>(
                1, static_cast<std::int64_t>(std::ceil(static_cast<double>(left - overshoot) / piece)));
            // Moving the cut further back than this would add a piece. For 45 s at 16 kHz, left is
            // 480000 and further is 2, so earliest is 232000, only 0.5 s before nominal.
            const std::int64_t earliest = nominal - (further * piece + overshoot - left);
            const std::int64_t windowStart
                = std::max({nominal - 4 * r, start, std::min(nominal - minimumWindow, earliest)});
            // A window that cannot be read leaves the cut at nominal. A found pause lies at most 4
            // s back, so start advances by at least 11 s per round.
            if (const auto window = samples(windowStart, nominal))
                cut = PauseCut::point(*window, windowStart, earliest, nominal, sampleRate);
        }
        ranges.emplace_back(start, cut);
        start = cut;
    }
    ranges.emplace_back(start, n);
    return ranges;
}

std::vector<FrameRange> segmentRanges(QFile &wav, std::int64_t frameCount, int sampleRate)
{
    return segmentRanges(frameCount, sampleRate,
                         [&wav](std::int64_t first, std::int64_t end) -> std::optional<std::vector<float>> {
                             const auto bytes = readFrames(wav, {first, end});
                             if (!bytes)
                                 return std::nullopt;
                             std::vector<float> result(static_cast<size_t>(bytes->size() / 2));
                             for (size_t i = 0; i < result.size(); ++i)
                                 result[i] = qFromLittleEndian<qint16>(bytes->constData() + 2 * i) / 32768.0f;
                             return result;
                         });
}

std::optional<QString> writePiece(QFile &recording, FrameRange range, const QString &folder)
{
    const auto samples = readFrames(recording, range);
    if (!samples)
        return std::nullopt;
    const QByteArray bytes = canonicalHeader(range.second - range.first) + *samples;
    const QString path = STTTempStore::newPieceURL(folder);
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL and O_NOFOLLOW make the open fail if the name already exists, even as a symbolic
    // link, so no other file is overwritten.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    qsizetype written = 0;
    bool failed = false;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero progress counts as failure too; otherwise the loop could spin forever.
        if (n <= 0) {
            failed = true;
            break;
        }
        written += n;
    }
    // close() can report a write error that write() did not, so its result decides as well.
    if (::close(fd) != 0)
        failed = true;
    if (failed) {
        ::unlink(name.constData());
        return std::nullopt;
    }
    return path;
}

std::optional<QString> joined(const QStringList &texts)
{
    QStringList kept;
    for (const QString &text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char(' '));
}

} // namespace ferrick::stt::ParakeetSlicing
