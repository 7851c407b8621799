#pragma once

#include "FerrickSTT/ParakeetEngine.h"
#include "FerrickSTT/TranscriptionModelID.h"

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::stt {

/// One file of an installed Parakeet model.
struct ParakeetModelFile {
    QString name;
    /// Exact size; the installed test.
    qint64 bytes = 0;
    /// Expected digest, 64 lower-case hexadecimal characters; checked after unpacking.
    QString sha256;

    bool operator==(const ParakeetModelFile &) const = default;
};

/// The Parakeet model as published: one bzip2 tar archive holding one folder.
struct ParakeetModel {
    ParakeetModelID id = ParakeetModelID::Tdt06bV3;
    QString archiveURL;
    qint64 archiveBytes = 0;
    QString archiveSHA256;
    QString archiveDirectoryName;
    std::vector<ParakeetModelFile> files;
    QString displayName;
    QString quality;

    /// Sum of the files' sizes.
    qint64 unpackedBytes() const;
    /// unpackedBytes() in mebibytes, rounded half away from zero.
    int megabytes() const;

    bool operator==(const ParakeetModel &) const = default;
};

namespace ParakeetModelCatalog {

const ParakeetModel &model(ParakeetModelID id);
const std::vector<ParakeetModel> &all();
/// `<dataDirectory>/models/parakeet/<raw value>` (the models folder is created;
/// this folder is not). None when the models folder cannot be had.
std::optional<QString> directory(const QString &dataDirectory, ParakeetModelID id);
/// The four files inside directory(); nothing is checked on disk.
std::optional<ParakeetEngine::ModelFiles> modelFiles(const QString &dataDirectory, ParakeetModelID id);
/// True when every file of the model is there at exactly its size (in order;
/// the first that is not ends the test). Extra files are ignored.
bool isInstalled(const QString &dataDirectory, ParakeetModelID id);

} // namespace ParakeetModelCatalog

} // namespace ferrick::stt
