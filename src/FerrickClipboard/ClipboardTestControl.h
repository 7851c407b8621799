#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

/// The wire form of the clipboard's test-control channel: its arming key,
/// the command notification's user info and the snapshot it writes. Pure.
namespace ferrick::clipboard::ClipboardTestControl {

inline QString defaultsKey() { return QStringLiteral("FKTestClipboardControl"); }
/// The channel's feature name ("app.ferrick.test.clipboard.command", "<temp>/ferrick-test-clipboard.json").
inline QString feature() { return QStringLiteral("clipboard"); }

struct Paste {
    QUuid uuid;
    friend bool operator==(const Paste &, const Paste &) = default;
};
struct SuppressPayloadPaste {
    bool on = false;
    friend bool operator==(const SuppressPayloadPaste &, const SuppressPayloadPaste &) = default;
};
struct SuppressCapture {
    bool on = false;
    friend bool operator==(const SuppressCapture &, const SuppressCapture &) = default;
};
using Command = std::variant<Paste, SuppressPayloadPaste, SuppressCapture>;

/// "cmd" is "paste" (with a "uuid"), "suppressPayloadPaste" or
/// "suppressCapture" (with a "value" of exactly "true" or "false"); anything
/// else is no command. Further keys are ignored.
std::optional<Command> parse(const QMap<QString, QString> &userInfo);

/// The snapshot: captureSuppressed, command, found, payloadPasteSuppressed,
/// timestamp (seconds since 1970) and uuid (upper case, "" when none).
QJsonObject outcome(const QString &command, const std::optional<QUuid> &uuid, bool found,
                    bool payloadPasteSuppressed, bool captureSuppressed, double timestamp);

} // namespace ferrick::clipboard::ClipboardTestControl
