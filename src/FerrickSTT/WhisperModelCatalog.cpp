/*
 * Lists the downloadable Whisper models and works out their names, addresses and local paths.
 * Paths are built in steps: directory() checks and creates the folder, fileURL() adds the file
 * name, and isInstalled() compares the size found there with the table. A failure at an early step
 * passes through the later ones as an empty optional or false.
 */
#include "FerrickSTT/WhisperModelCatalog.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <cmath>

namespace ferrick::stt {

namespace {

// The public host of the published ggml files; the file name is appended.
const QString downloadPrefix = QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/");

// The byte counts must match the published files exactly, since isInstalled() tests for equality.
// The first row also serves as the fallback of model().
std::vector<WhisperModel> makeRows()
{
    return {
        {WhisperModelID::Tiny, 77691713, QStringLiteral("be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21"),
         QStringLiteral("Fastest, and the worst of these on two languages at once.")},
        {WhisperModelID::Base, 147951465, QStringLiteral("60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"),
         QStringLiteral("A step up, still quick.")},
        {WhisperModelID::Small, 487601967, QStringLiteral("1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b"),
         QStringLiteral("Noticeably better. Slower.")},
        {WhisperModelID::Medium, 1533763059, QStringLiteral("6c14d5adee5f86394037b4e4e8b59f1673b6cee10e3cf0b11bbdbee79c156208"),
         QStringLiteral("High quality. Much slower.")},
        {WhisperModelID::LargeV3Turbo, 1624555275,
         QStringLiteral("1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69"),
         QStringLiteral("Best quality at a usable speed.")},
    };
}

} // namespace

int roundedMegabytes(qint64 bytes)
{
    // Divides by 2^20, so 77691713 bytes is about 74.09 and gives 74.
    return static_cast<int>(std::llround(static_cast<double>(bytes) / 1048576.0));
}

QString WhisperModel::displayName() const
{
    return core::displayName(id);
}

int WhisperModel::megabytes() const
{
    return roundedMegabytes(bytes);
}

QString WhisperModel::fileName() const
{
    // The raw value is part of the name on disk and of the address: LargeV3Turbo gives
    // "ggml-large-v3-turbo.bin". Changing it would orphan files already downloaded.
    return QStringLiteral("ggml-") + core::rawValue(id) + QStringLiteral(".bin");
}

QString WhisperModel::url() const
{
    return downloadPrefix + fileName();
}

namespace WhisperModelCatalog {

const std::vector<WhisperModel> &all()
{
    static const std::vector<WhisperModel> rows = makeRows();
    return rows;
}

const WhisperModel &model(WhisperModelID id)
{
    for (const auto &row : all())
        if (row.id == id)
            return row;
    // Gives the caller a valid reference even for an id without a row.
    return all().front();
}

std::optional<QString> directory(const QString &dataDirectory)
{
    // A relative path is refused, as it would depend on the current working directory.
    if (dataDirectory.isEmpty() || !QDir::isAbsolutePath(dataDirectory))
        return std::nullopt;
    const QString path = QDir(dataDirectory).filePath(QStringLiteral("models"));
    // Also succeeds when the folder already exists. Callers that only ask for a path,
    // isInstalled() among them, therefore create the folder as well.
    if (!QDir().mkpath(path))
        return std::nullopt;
    return path;
}

std::optional<QString> fileURL(const QString &dataDirectory, WhisperModelID id)
{
    const auto folder = directory(dataDirectory);
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(model(id).fileName());
}

std::optional<qint64> sizeOnDisk(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<qint64>(info.st_size);
}

bool isInstalled(const QString &dataDirectory, WhisperModelID id)
{
    const auto path = fileURL(dataDirectory, id);
    if (!path)
        return false;
    const auto size = sizeOnDisk(*path);
    // Size alone decides, so a partly downloaded file does not count as installed; the contents
    // are not read or hashed here.
    return size && *size == model(id).bytes;
}

} // namespace WhisperModelCatalog

} // namespace ferrick::stt
