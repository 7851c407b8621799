#pragma once

#include <QString>

#include <optional>

namespace ferrick::stt {

/// The user's microphone choice for dictation. Stored as "auto", "system",
/// "builtin" or "uid:" followed by the device's persistent id.
struct DictationInputChoice {
    enum class Kind { Automatic, SystemDefault, BuiltIn, Device };
    Kind kind = Kind::Automatic;
    /// The device's persistent id; only for Kind::Device.
    QString uid;

    static DictationInputChoice automatic() { return {Kind::Automatic, {}}; }
    static DictationInputChoice systemDefault() { return {Kind::SystemDefault, {}}; }
    static DictationInputChoice builtIn() { return {Kind::BuiltIn, {}}; }
    static DictationInputChoice device(QString uid) { return {Kind::Device, std::move(uid)}; }

    QString rawValue() const
    {
        switch (kind) {
        case Kind::Automatic:
            return QStringLiteral("auto");
        case Kind::SystemDefault:
            return QStringLiteral("system");
        case Kind::BuiltIn:
            return QStringLiteral("builtin");
        case Kind::Device:
            break;
        }
        return QStringLiteral("uid:") + uid;
    }

    /// Exact match of a stored value; nothing for anything else.
    static std::optional<DictationInputChoice> fromRaw(const QString &raw)
    {
        if (raw == QLatin1String("auto"))
            return automatic();
        if (raw == QLatin1String("system"))
            return systemDefault();
        if (raw == QLatin1String("builtin"))
            return builtIn();
        if (raw.startsWith(QLatin1String("uid:")))
            return device(raw.mid(4));
        return std::nullopt;
    }

    /// The stored string read at start: exact matches as fromRaw, "uid:" only
    /// with at least one character after it; nothing stored, "uid:" alone and
    /// anything else read as automatic.
    static DictationInputChoice fromStorage(const std::optional<QString> &stored)
    {
        if (!stored || *stored == QLatin1String("uid:"))
            return automatic();
        return fromRaw(*stored).value_or(automatic());
    }

    bool operator==(const DictationInputChoice &) const = default;
};

} // namespace ferrick::stt
