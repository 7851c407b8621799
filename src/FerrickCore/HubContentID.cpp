#include "FerrickCore/HubContentID.h"

#include <QJsonValue>

namespace ferrick::core {

QJsonObject HubContentID::toJson() const
{
    return {{QStringLiteral("value"), value.toString(QUuid::WithoutBraces)}};
}

std::optional<HubContentID> HubContentID::fromJson(const QJsonObject &object)
{
    const QJsonValue member = object.value(QStringLiteral("value"));
    if (!member.isString())
        return std::nullopt;
    const QString text = member.toString();
    // Only the plain hyphenated form: QUuid also accepts braces, which the
    // stored form never has.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QUuid().toString(QUuid::WithoutBraces))
        return std::nullopt;
    return HubContentID{uuid};
}

} // namespace ferrick::core
