/*
 * Builds the JSON body of a chat request and reads the service's answers to the model list and to
 * the chat. Both readers check the HTTP status before they parse the body through objectOf(), and
 * neither throws on a malformed answer: firstModel() gives none, chatReply() gives an error value.
 */
#include "FerrickSTT/LocalModelProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ferrick::stt::LocalModelProtocol {

namespace {

std::optional<QJsonObject> objectOf(const QByteArray &body)
{
    // Text that does not parse gives a null document, which is not an object, so bad JSON and a
    // top-level array both end as none.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

CleanupModelError failed(QString message)
{
    return {CleanupModelError::Kind::Failed, std::move(message)};
}

} // namespace

std::optional<QString> firstModel(const LocalHttpAnswer &answer)
{
    if (answer.status != 200)
        return std::nullopt;
    const std::optional<QJsonObject> root = objectOf(answer.body);
    if (!root)
        return std::nullopt;
    // A missing "data", or one that is not an array, reads as an empty array and the loop is
    // skipped; entries without a text id are passed over.
    for (const QJsonValue &entry : root->value(QStringLiteral("data")).toArray()) {
        const QString id = entry.toObject().value(QStringLiteral("id")).toString();
        if (!id.isEmpty())
            return id;
    }
    return std::nullopt;
}

QByteArray chatBody(const QString &model, const QString &instructions, const QString &text)
{
    const QJsonArray messages {
        QJsonObject {{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), instructions}},
        QJsonObject {{QStringLiteral("role"), QStringLiteral("user")},
                     {QStringLiteral("content"), QStringLiteral("<transcript>") + text + QStringLiteral("</transcript>")}},
    };
    const QJsonObject body {{QStringLiteral("model"), model},
                            {QStringLiteral("messages"), messages},
                            {QStringLiteral("temperature"), 0},
                            {QStringLiteral("stream"), false}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

CleanupModelReply chatReply(const LocalHttpAnswer &answer)
{
    if (answer.status == 0)
        return failed(answer.failure);
    if (answer.status != 200)
        return failed(QStringLiteral("the service answered %1").arg(answer.status));
    const std::optional<QJsonObject> root = objectOf(answer.body);
    if (!root)
        return failed(QStringLiteral("the answer is not JSON"));
    // An empty or missing "choices" gives an undefined value here, which turns into an empty
    // object, so the lookups below find nothing and end in the "holds no text" failure.
    const QJsonObject choice = root->value(QStringLiteral("choices")).toArray().at(0).toObject();
    const QJsonObject message = choice.value(QStringLiteral("message")).toObject();
    const QJsonValue refusal = message.value(QStringLiteral("refusal"));
    // Tested before the content, so that a refusal that also carries text, or none at all, is
    // reported as Refused and not as Failed.
    if (choice.value(QStringLiteral("finish_reason")).toString() == QLatin1String("content_filter")
        || (refusal.isString() && !refusal.toString().isEmpty()))
        return CleanupModelError {CleanupModelError::Kind::Refused, QStringLiteral("the model declined")};
    const QJsonValue content = message.value(QStringLiteral("content"));
    if (!content.isString())
        return failed(QStringLiteral("the answer holds no text"));
    return content.toString();
}

} // namespace ferrick::stt::LocalModelProtocol
