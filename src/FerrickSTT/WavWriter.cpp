/*
 * Builds the complete WAV image in memory, header first and samples after it, and only then
 * creates the file and writes it in one call. Input that is empty or too long is refused before
 * anything touches the disk.
 */
#include "FerrickSTT/WavWriter.h"

#include "FerrickSTT/AudioTempFile.h"
#include "FerrickSTT/WavHeader.h"

#include <QDir>
#include <QFile>

namespace ferrick::stt::WavWriter {

QString write16kMonoWav(const std::vector<float> &samples, const QString &directory)
{
    if (samples.empty() || std::int64_t(samples.size()) > WavHeader::maxFrameCount)
        return {};
    QByteArray file;
    file.reserve(WavHeader::size + qsizetype(samples.size()) * 2);
    file.append(WavHeader::bytes(std::int64_t(samples.size())));
    // Makes room for the samples behind the header, as encodeSamples() writes through a raw
    // pointer; 16000 samples give 32044 bytes.
    file.resize(WavHeader::size + qsizetype(samples.size()) * 2);
    WavHeader::encodeSamples(samples.data(), samples.size(), file.data() + WavHeader::size);

    auto created = AudioTempFile::create(directory.isEmpty() ? QDir::tempPath() : directory);
    if (!created)
        return {};
    if (!writeAllBytes(created->fd.get(), file.constData(), std::size_t(file.size())) || !created->fd.reset()) {
        created->fd.reset();
        QFile::remove(created->path);
        return {};
    }
    return created->path;
}

} // namespace ferrick::stt::WavWriter
