/*
 * Holds the fixed description of the downloadable Parakeet model and answers where it lives and
 * whether it is installed. The folder is derived from the Whisper catalogue's models folder, and
 * both modelFiles() and isInstalled() build on that one path. When the models folder cannot be
 * had, they answer none and false.
 */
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
    model.archiveSHA256 = QStringLiteral("5793d0fd397c5778d2cf2126994d58e9d56b1be7c04d13c7a15bb1b4eafb16bf");
    model.archiveDirectoryName = QStringLiteral("sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8");
    // Each name and size is part of the installed test, so an entry that differs from the unpacked
    // file by one byte makes the model count as absent.
    model.files = {
        {QStringLiteral("encoder.int8.onnx"), 652184281,
         QStringLiteral("acfc2b4456377e15d04f0243af540b7fe7c992f8d898d751cf134c3a55fd2247")},
        {QStringLiteral("decoder.int8.onnx"), 11845275,
         QStringLiteral("179e50c43d1a9de79c8a24149a2f9bac6eb5981823f2a2ed88d655b24248db4e")},
        {QStringLiteral("joiner.int8.onnx"), 6355277,
         QStringLiteral("3164c13fc2821009440d20fcb5fdc78bff28b4db2f8d0f0b329101719c0948b3")},
        {QStringLiteral("tokens.txt"), 93939,
         QStringLiteral("d58544679ea4bc6ac563d1f545eb7d474bd6cfa467f0a6e2c1dc1c7d37e3c35d")},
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
    // The four files above add up to 670478772 bytes, about 639.4 mebibytes, so this gives 639.
    return roundedMegabytes(unpackedBytes());
}

namespace ParakeetModelCatalog {

const std::vector<ParakeetModel> &all()
{
    // Built once, on the first call, and kept until the program ends, so references handed out by
    // all() and model() stay valid.
    static const std::vector<ParakeetModel> models = {makeTdt06bV3()};
    return models;
}

// The id is ignored because the list has a single entry; a second model would need a lookup here.
const ParakeetModel &model(ParakeetModelID)
{
    return all().front();
}

std::optional<QString> directory(const QString &dataDirectory, ParakeetModelID id)
{
    const auto models = WhisperModelCatalog::directory(dataDirectory);
    if (!models)
        return std::nullopt;
    // The raw value is the folder's name on disk, so changing it would make an installed model
    // look absent.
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
        // Compares sizes only and reads no digest, which keeps the test cheap even for the large
        // encoder. A file whose size cannot be had counts as not installed.
        const auto size = WhisperModelCatalog::sizeOnDisk(QDir(*folder).filePath(file.name));
        if (!size || *size != file.bytes)
            return false;
    }
    return true;
}

} // namespace ParakeetModelCatalog

} // namespace ferrick::stt
