#include "FerrickShelf/HeifImage.h"

#include "FerrickShelf/HeifDecoding.h"
#include "Platform/Logger.h"
#include "Platform/modules/LoadableModule.h"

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

} // namespace

bool isHeif(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    // Every HEIF file opens with its "ftyp" box: anything else is decided
    // without loading the module.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(8).mid(4) != "ftyp")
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

} // namespace ferrick::shelf::HeifImage
