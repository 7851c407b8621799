#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace ferrick::core {

/// Why global shortcuts may be paused: Secure Event Input is on (a password
/// field or another program asked for it), with the likely culprit when the
/// front application's name is known.
struct SecureEventInputNotice {
    /// Secure Input is on and this application is in front.
    struct Likely {
        QString appName;
        bool operator==(const Likely &) const = default;
    };
    /// Secure Input is off.
    struct Clear {
        bool operator==(const Clear &) const = default;
    };
    /// Secure Input is on but no front application name is known.
    struct Unknown {
        bool operator==(const Unknown &) const = default;
    };

    std::variant<Likely, Clear, Unknown> value = Clear{};

    /// Off → clear; on with a non-empty name → likely; on otherwise → unknown.
    static SecureEventInputNotice make(bool isSecureEventInputEnabled, const std::optional<QString> &frontmostAppName);

    /// A sentence about all shortcuts; nothing when clear.
    std::optional<QString> broadNotice() const;
    /// A sentence about the shortcut named `shortcutName`; nothing when clear.
    std::optional<QString> notice(const QString &shortcutName) const;

    bool operator==(const SecureEventInputNotice &) const = default;
};

} // namespace ferrick::core
