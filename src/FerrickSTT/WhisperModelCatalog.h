#pragma once

#include "FerrickSTT/WhisperModelID.h"

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::stt {

/// One Whisper model file as published.
struct WhisperModel {
    WhisperModelID id = WhisperModelID::Tiny;
    qint64 bytes = 0;
    /// 64 lower-case hexadecimal characters.
    QString sha256;
    QString quality;

    QString displayName() const;
    /// Size in mebibytes, rounded half away from zero.
    int megabytes() const;
    /// "ggml-<raw value>.bin".
    QString fileName() const;
    /// The download address (HTTPS).
    QString url() const;

    bool operator==(const WhisperModel &) const = default;
};

/// Rounds `bytes` / 2^20 to the nearest whole number, halves away from zero.
int roundedMegabytes(qint64 bytes);

/// The five Whisper rows and where their files live. Every folder look-up takes
/// the data directory; an empty one stands for "could not be resolved".
namespace WhisperModelCatalog {

const std::vector<WhisperModel> &all();
const WhisperModel &model(WhisperModelID id);

/// `<dataDirectory>/models`, created with missing parents when absent. None when
/// the data directory is empty or the folder cannot be created.
std::optional<QString> directory(const QString &dataDirectory);
/// directory() plus the model's file name; none when directory() gives none.
std::optional<QString> fileURL(const QString &dataDirectory, WhisperModelID id);
/// The size of the item at `path` (following links); none when it cannot be read.
std::optional<qint64> sizeOnDisk(const QString &path);
/// True only when the file exists at exactly the catalogue size.
bool isInstalled(const QString &dataDirectory, WhisperModelID id);

} // namespace WhisperModelCatalog

} // namespace ferrick::stt
