#include "FerrickShelf/ShelfTestControl.h"

#include "FerrickShelf/ShelfServiceProvider.h"

#include <QDir>
#include <QJsonArray>

#include <cctype>

namespace ferrick::shelf {

namespace {

std::optional<bool> boolValue(const QMap<QString, QString> &info)
{
    const QString value = info.value(QStringLiteral("value"));
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<QUuid> uuidValue(const QMap<QString, QString> &info)
{
    const QString text = info.value(QStringLiteral("uuid"));
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    return uuid.isNull() ? std::nullopt : std::optional<QUuid>(uuid);
}

std::optional<QString> tempPath(const QMap<QString, QString> &info)
{
    const QString path = info.value(QStringLiteral("path"));
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (!ShelfTestControl::isInsideATemporaryDirectory(ShelfTestControl::canonicalPath(path)))
        return std::nullopt;
    return path;
}

QJsonValue uuidOrNull(const std::optional<QUuid> &uuid)
{
    return uuid ? QJsonValue(uuid->toString(QUuid::WithoutBraces).toUpper()) : QJsonValue();
}

QString uuidOrEmpty(const std::optional<QUuid> &uuid)
{
    return uuid ? uuid->toString(QUuid::WithoutBraces).toUpper() : QString();
}

} // namespace

std::optional<ShelfTestControl::Command> ShelfTestControl::parse(const QMap<QString, QString> &info)
{
    const QString cmd = info.value(QStringLiteral("cmd"));
    if (cmd == QLatin1String("drop")) {
        if (const auto path = tempPath(info))
            return Drop{*path};
    } else if (cmd == QLatin1String("locate")) {
        if (const auto path = tempPath(info))
            return Locate{*path};
    } else if (cmd == QLatin1String("findImage")) {
        const QString hash = info.value(QStringLiteral("sha256"));
        bool hex = hash.size() == 64;
        for (const QChar c : hash)
            hex = hex && c.unicode() < 128 && std::isxdigit(c.unicode());
        if (hex)
            return FindImage{hash.toLower()};
    } else if (cmd == QLatin1String("dragOut")) {
        if (const auto uuid = uuidValue(info))
            return DragOut{*uuid};
    } else if (cmd == QLatin1String("remove")) {
        if (const auto uuid = uuidValue(info))
            return Remove{*uuid};
    } else if (cmd == QLatin1String("suppressService")) {
        if (const auto on = boolValue(info))
            return SuppressService{*on};
    } else if (cmd == QLatin1String("suppressDrop")) {
        if (const auto on = boolValue(info))
            return SuppressDrop{*on};
    } else if (cmd == QLatin1String("suppressDragOut")) {
        if (const auto on = boolValue(info))
            return SuppressDragOut{*on};
    } else if (cmd == QLatin1String("suppressPDF")) {
        if (const auto on = boolValue(info))
            return SuppressPDF{*on};
    } else if (cmd == QLatin1String("pdfActions")) {
        if (const auto uuid = uuidValue(info))
            return PdfActions{*uuid};
    } else if (cmd == QLatin1String("pdfRun")) {
        const auto uuid = uuidValue(info);
        const auto action = ShelfPDFActions::fromRaw(info.value(QStringLiteral("action")));
        if (uuid && action)
            return PdfRun{*action, *uuid};
    }
    return std::nullopt;
}

QString ShelfTestControl::canonicalPath(const QString &path)
{
    QStringList kept;
    for (const QString &piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(piece);
    }
    const QString joined = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    if (joined == QLatin1String("/private"))
        return QStringLiteral("/");
    if (joined.startsWith(QLatin1String("/private/")))
        return joined.mid(8);
    return joined;
}

QStringList ShelfTestControl::temporaryRoots()
{
    return {canonicalPath(QDir::tempPath()), QStringLiteral("/tmp")};
}

bool ShelfTestControl::isInsideATemporaryDirectory(const QString &canonical)
{
    for (const QString &root : temporaryRoots())
        if (canonical.startsWith(root + QLatin1Char('/')) && canonical.size() > root.size() + 1)
            return true;
    return false;
}

QJsonObject ShelfTestControl::outcomeJSON(const Outcome &o)
{
    const ShelfServiceSuppression fresh;
    const ShelfServiceSuppression &service = o.service ? *o.service : fresh;
    return QJsonObject{
        {QStringLiteral("command"), o.command},
        {QStringLiteral("uuid"), uuidOrEmpty(o.uuid)},
        {QStringLiteral("ok"), o.ok},
        {QStringLiteral("itemCount"), o.itemCount},
        {QStringLiteral("providerBytes"), double(o.providerBytes)},
        {QStringLiteral("digest"), o.digest},
        {QStringLiteral("dropSuppressed"), o.dropSuppressed},
        {QStringLiteral("dragOutSuppressed"), o.dragOutSuppressed},
        {QStringLiteral("timestamp"), o.timestamp},
        {QStringLiteral("pdfActions"), QJsonArray::fromStringList(o.pdfActions)},
        {QStringLiteral("pdfRan"), o.pdfRan},
        {QStringLiteral("pdfSuppressed"), o.pdfSuppressed},
        {QStringLiteral("shelfCountBefore"), o.shelfCountBefore.value_or(o.itemCount)},
        {QStringLiteral("shelfCountAfter"), o.itemCount},
        {QStringLiteral("resultPath"), o.resultPath},
        {QStringLiteral("resultUUID"), uuidOrEmpty(o.resultUUID)},
        {QStringLiteral("locatedUUID"), uuidOrNull(o.locatedUUID)},
        {QStringLiteral("shelfCount"), o.itemCount},
        {QStringLiteral("serviceSuppressed"), service.isOn},
        {QStringLiteral("serviceHits"), service.hits},
        {QStringLiteral("serviceCalls"), service.calls},
        {QStringLiteral("serviceLastOutcome"), service.lastOutcome},
        {QStringLiteral("serviceLastURLCount"), service.lastURLCount},
        {QStringLiteral("serviceLastTypes"), QJsonArray::fromStringList(service.lastTypes)},
        {QStringLiteral("serviceLastPasteboardName"), service.lastPasteboardName},
        {QStringLiteral("serviceLastItemCount"), service.lastItemCount},
        {QStringLiteral("serviceLastReadPath"), service.lastReadPath},
        {QStringLiteral("serviceLastShelfDelta"), service.lastShelfDelta},
        {QStringLiteral("serviceInstalledAt"), service.installedAt.value_or(0)},
        {QStringLiteral("serviceLastCallAt"), service.lastCallAt.value_or(0)},
        {QStringLiteral("imageLocated"), o.imageLocated},
        {QStringLiteral("imageUUID"), uuidOrNull(o.imageUUID)},
        {QStringLiteral("imageBytes"), double(o.imageBytes)},
        {QStringLiteral("copiedImagesEnabled"), o.copiedImagesEnabled},
        {QStringLiteral("imageIntakeDecision"), o.imageIntakeDecision},
        {QStringLiteral("imageIntakeCount"), o.imageIntakeCount},
        {QStringLiteral("imageCaptureOutcome"), o.imageCaptureOutcome},
    };
}

} // namespace ferrick::shelf
