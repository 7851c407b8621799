/*
 * Declares the Accessibility grant memory backed by the defaults store; the object itself holds
 * nothing but a reference to that store.
 */
#pragma once

#include "FerrickPermissions/Seams.h"

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::permissions {

/// "permissions.accessibilityWasTrusted", read on every access.
class UserDefaultsAccessibilityGrantMemory final : public AccessibilityGrantMemory
{
public:
    // Renaming this key would make an earlier grant read as never seen.
    static inline const QString key = QStringLiteral("permissions.accessibilityWasTrusted");

    explicit UserDefaultsAccessibilityGrantMemory(platform::DefaultsStore &defaults)
        : m_defaults(defaults)
    {
    }
    bool wasEverTrusted() const override;
    void setWasEverTrusted(bool value) override;

private:
    // Not owned; the store must outlive this object.
    platform::DefaultsStore &m_defaults;
};

} // namespace ferrick::permissions
