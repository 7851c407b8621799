/*
 * Turns the string map of a test command into a typed Command, and builds the JSON object that
 * reports how a command went. The functions share no state. An unknown command or a malformed
 * argument gives nullopt.
 */
#include "FerrickClipboard/ClipboardTestControl.h"

#include "FerrickClipboard/ClipboardItem.h"

namespace ferrick::clipboard::ClipboardTestControl {

namespace {

// The match is exact: "True", "1" and an absent key give nullopt, which lets parse() tell a bad
// value from a real false.
std::optional<bool> exactBool(const QMap<QString, QString> &userInfo)
{
    const auto it = userInfo.constFind(QStringLiteral("value"));
    if (it == userInfo.constEnd())
        return std::nullopt;
    if (*it == QStringLiteral("true"))
        return true;
    if (*it == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

} // namespace

std::optional<Command> parse(const QMap<QString, QString> &userInfo)
{
    const QString cmd = userInfo.value(QStringLiteral("cmd"));
    if (cmd == QStringLiteral("paste")) {
        const auto it = userInfo.constFind(QStringLiteral("uuid"));
        if (it == userInfo.constEnd())
            return std::nullopt;
        // Unreadable text gives a null UUID. The braced form also parses, but is 38 characters
        // long, so the length test is what refuses it.
        const QUuid uuid = QUuid::fromString(*it);
        // Only the plain hyphenated form (no braces) is a UUID here.
        if (uuid.isNull() || it->size() != 36)
            return std::nullopt;
        return Paste{uuid};
    }
    if (cmd == QStringLiteral("suppressPayloadPaste")) {
        // This tests whether a value was read, not the value itself: "false" also enters the
        // branch and yields a command with on = false.
        if (const auto on = exactBool(userInfo))
            return SuppressPayloadPaste{*on};
        return std::nullopt;
    }
    if (cmd == QStringLiteral("suppressCapture")) {
        if (const auto on = exactBool(userInfo))
            return SuppressCapture{*on};
        return std::nullopt;
    }
    return std::nullopt;
}

QJsonObject outcome(const QString &command, const std::optional<QUuid> &uuid, bool found,
                    bool payloadPasteSuppressed, bool captureSuppressed, double timestamp)
{
    return QJsonObject{
        {QStringLiteral("captureSuppressed"), captureSuppressed},
        {QStringLiteral("command"), command},
        {QStringLiteral("found"), found},
        {QStringLiteral("payloadPasteSuppressed"), payloadPasteSuppressed},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("uuid"), uuid ? uuidText(*uuid) : QString()},
    };
}

} // namespace ferrick::clipboard::ClipboardTestControl
