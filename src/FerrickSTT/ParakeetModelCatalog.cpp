#include "FerrickSTT/ParakeetModelCatalog.h"

#include "FerrickSTT/WhisperModelCatalog.h"

#include <QDir>

namespace ferrick::stt {

namespace {

ParakeetModel makeTdt06bV3()
{
    ParakeetModel model;
    model.id = ParakeetModelID::Tdt06bV3;
    model.archiveURL = QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/"
                                      "sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8.tar.bz2");
    model.archiveBytes = 487170055;
    // The published digests are not recorded yet: an empty expected digest never
    // matches, so a download is refused rather than installed unchecked.
    model.archiveSHA256 = QString();
    model.archiveDirectoryName = QStringLiteral("sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8");
    model.files = {
        {QStringLiteral("encoder.int8.onnx"), 652184281, QString()},
        {QStringLiteral("decoder.int8.onnx"), 11845275, QString()},
        {QStringLiteral("joiner.int8.onnx"), 6355277, QString()},
        {QStringLiteral("tokens.txt"), 93939, QString()},
    };
    model.displayName = QStringLiteral("Parakeet v3");
    model.quality = QStringLiteral(
        "Fast. Keeps whole phrases in another language; a single foreign word in Russian speech comes out in Cyrillic.");
    return model;
}

} // namespace

qint64 ParakeetModel::unpackedBytes() const
{
    qint64 sum = 0;
    for (const auto &file : files)
        sum += file.bytes;
    return sum;
}

int ParakeetModel::megabytes() const
{
    return roundedMegabytes(unpackedBytes());
}

namespace ParakeetModelCatalog {

const std::vector<ParakeetModel> &all()
{
    static const std::vector<ParakeetModel> models = {makeTdt06bV3()};
    return models;
}

const ParakeetModel &model(ParakeetModelID)
{
    return all().front();
}

std::optional<QString> directory(const QString &dataDirectory, ParakeetModelID id)
{
    const auto models = WhisperModelCatalog::directory(dataDirectory);
    if (!models)
        return std::nullopt;
    return QDir(*models).filePath(QStringLiteral("parakeet/") + core::rawValue(id));
}

std::optional<ParakeetEngine::ModelFiles> modelFiles(const QString &dataDirectory, ParakeetModelID id)
{
    const auto folder = directory(dataDirectory, id);
    if (!folder)
        return std::nullopt;
    return ParakeetEngine::ModelFiles::inDirectory(*folder);
}

bool isInstalled(const QString &dataDirectory, ParakeetModelID id)
{
    const auto folder = directory(dataDirectory, id);
    if (!folder)
        return false;
    for (const auto &file : model(id).files) {
        const auto size = WhisperModelCatalog::sizeOnDisk(QDir(*folder).filePath(file.name));
        if (!size || *size != file.bytes)
            return false;
    }
    return true;
}

} // namespace ParakeetModelCatalog

} // namespace ferrick::stt
