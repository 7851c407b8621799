/*
 * Classifies a Secure Input reading once, then words it for people. The factory picks one of three
 * variant cases, and both sentence methods branch on that case, so they agree on when there is
 * nothing to say.
 */
#include "FerrickCore/SecureEventInputNotice.h"

namespace ferrick::core {

SecureEventInputNotice SecureEventInputNotice::make(bool isSecureEventInputEnabled,
                                                    const std::optional<QString> &frontmostAppName)
{
    if (!isSecureEventInputEnabled)
        return {Clear{}};
    // An empty name counts as unknown, which keeps a gap out of the "maybe …" sentence.
    if (frontmostAppName && !frontmostAppName->isEmpty())
        return {Likely{*frontmostAppName}};
    return {Unknown{}};
}

std::optional<QString> SecureEventInputNotice::broadNotice() const
{
    if (const auto *likely = std::get_if<Likely>(&value))
        return QStringLiteral("Shortcuts are paused — Secure Input is on, maybe %1 or a password field")
            .arg(likely->appName);
    if (std::holds_alternative<Unknown>(value))
        return QStringLiteral("Shortcuts are paused while Secure Input is on somewhere");
    return std::nullopt;
}

std::optional<QString> SecureEventInputNotice::notice(const QString &shortcutName) const
{
    // Joined by concatenation, so a "%1" inside a shortcut name stays literal text.
    if (const auto *likely = std::get_if<Likely>(&value))
        return shortcutName + QStringLiteral(" is paused — Secure Input is on, maybe ") + likely->appName
            + QStringLiteral(" or a password field");
    if (std::holds_alternative<Unknown>(value))
        return shortcutName + QStringLiteral(" is paused while Secure Input is on somewhere");
    return std::nullopt;
}

} // namespace ferrick::core
