/*
 * Creates snippets from user input and converts them to and from JSON, using the UUID text form
 * shared with the corrections. A new id is made only in create; fromJson keeps the stored one, so
 * a snippet keeps its identity across runs.
 */
#include "FerrickSTT/DictationSnippet.h"

#include "FerrickSTT/DictationReplacement.h"

#include <QJsonValue>

namespace ferrick::stt {

std::optional<DictationSnippet> DictationSnippet::create(const QString &trigger, const QString &replacement)
{
    // Trimming affects the ends only, so line breaks inside the replacement survive.
    const QString t = trigger.trimmed();
    const QString r = replacement.trimmed();
    if (t.isEmpty() || r.isEmpty())
        return std::nullopt;
    return DictationSnippet{QUuid::createUuid(), t, r};
}

QJsonObject DictationSnippet::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), uuidString(id)},
                       {QStringLiteral("trigger"), trigger},
                       {QStringLiteral("replacement"), replacement}};
}

std::optional<DictationSnippet> DictationSnippet::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue trigger = object.value(QStringLiteral("trigger"));
    const QJsonValue replacement = object.value(QStringLiteral("replacement"));
    // Checked first because toString on a value of another type returns an empty string, which
    // would hide the mismatch.
    if (!id.isString() || !trigger.isString() || !replacement.isString())
        return std::nullopt;
    const auto uuid = parseUuid(id.toString());
    if (!uuid)
        return std::nullopt;
    return DictationSnippet{*uuid, trigger.toString(), replacement.toString()};
}

} // namespace ferrick::stt
