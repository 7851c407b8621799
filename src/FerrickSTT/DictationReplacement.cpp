/*
 * Builds corrections from user input and converts them to and from JSON, with the UUID text
 * helpers that the snippet records share. Only create trims and compares the texts; fromJson takes
 * them as stored.
 */
#include "FerrickSTT/DictationReplacement.h"

#include <QJsonValue>

namespace ferrick::stt {

std::optional<DictationReplacement> DictationReplacement::create(const QString &heard, const QString &written)
{
    const QString h = heard.trimmed();
    const QString w = written.trimmed();
    // Compared after trimming, so " foo" and "foo" count as equal and give none.
    if (h.isEmpty() || w.isEmpty() || h == w)
        return std::nullopt;
    return DictationReplacement{QUuid::createUuid(), h, w};
}

QJsonObject DictationReplacement::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), uuidString(id)},
                       {QStringLiteral("heard"), heard},
                       {QStringLiteral("written"), written}};
}

std::optional<DictationReplacement> DictationReplacement::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue heard = object.value(QStringLiteral("heard"));
    const QJsonValue written = object.value(QStringLiteral("written"));
    if (!id.isString() || !heard.isString() || !written.isString())
        return std::nullopt;
    const auto uuid = parseUuid(id.toString());
    if (!uuid)
        return std::nullopt;
    return DictationReplacement{*uuid, heard.toString(), written.toString()};
}

QString uuidString(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    // Only the plain 36-character form; QUuid would also take braces.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString returns a null UUID for unreadable text, so null means failure unless the text
    // itself spells the null UUID.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

} // namespace ferrick::stt
