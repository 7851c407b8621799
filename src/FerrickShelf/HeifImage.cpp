#include "FerrickShelf/HeifImage.h"

#include "FerrickShelf/HeifDecoding.h"
#include "Platform/Logger.h"
#include "Platform/modules/LoadableModule.h"
#include "Platform/modules/ModuleFailureText.h"

#include <QFile>
#include <QFileInfo>

namespace ferrick::shelf::HeifImage {

namespace {

/// The module's entry `name`, or null (logged) when the module cannot be loaded.
void *entry(const char *name)
{
    const std::variant<void *, QString> found =
        platform::LoadableModule::entry(QString::fromLatin1(HeifDecoding::moduleFileName), name);
    if (const QString *why = std::get_if<QString>(&found)) {
        platform::Logger(QStringLiteral("app.ferrick.shelf"), QStringLiteral("heif"))
            .error(QStringLiteral("HEIF pictures cannot be read: %1").arg(*why));
        return nullptr;
    }
    return std::get<void *>(found);
}

/// The first 12 bytes of the regular file at `path` (a pipe is never opened),
/// when it opens with an "ftyp" box as every HEIF file does: anything else is
/// decided without loading the module.
std::optional<QByteArray> fileTypeBox(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray head = file.read(12);
    if (head.mid(4, 4) != "ftyp")
        return std::nullopt;
    return head;
}

} // namespace

bool isHeif(const QString &path)
{
    if (!fileTypeBox(path))
        return false;
    const auto check = reinterpret_cast<HeifDecoding::IsHeif>(entry(HeifDecoding::isHeifEntry));
    return check && check(path);
}

std::optional<QImage> readUpright(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const auto read = reinterpret_cast<HeifDecoding::ReadUpright>(entry(HeifDecoding::readUprightEntry));
    if (!read)
        return std::nullopt;
    return read(path);
}

std::optional<QSize> pictureSize(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const auto size = reinterpret_cast<HeifDecoding::PictureSize>(entry(HeifDecoding::pictureSizeEntry));
    if (!size)
        return std::nullopt;
    return size(path);
}

std::optional<QString> missingSupport(const QString &path)
{
    // The major brands of HEIF still pictures and sequences (HEIC photos, AVIF).
    static const QList<QByteArray> brands{"heic", "heix", "hevc", "hevx", "heim", "heis",
                                          "mif1", "msf1", "avif", "avis"};
    const std::optional<QByteArray> box = fileTypeBox(path);
    if (!box || !brands.contains(box->mid(8, 4)))
        return std::nullopt;
    const QString module = QString::fromLatin1(HeifDecoding::moduleFileName);
    if (std::holds_alternative<void *>(platform::LoadableModule::entry(module, HeifDecoding::isHeifEntry)))
        return std::nullopt;
    return QStringLiteral("Could not read %1: HEIC and other HEIF pictures need HEIF support, and its module %2 %3.")
        .arg(QFileInfo(path).fileName(), module, platform::ModuleFailureText::state(module));
}

} // namespace ferrick::shelf::HeifImage
