/*
 * Declares the relaunch flag backed by the defaults store, so that its value does not depend on
 * the lifetime of this object.
 */
#pragma once

#include "FerrickPermissions/Seams.h"

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::permissions {

/// "permissions.welcomeRelaunchForGrant", read on every access.
class UserDefaultsWelcomeRelaunchFlag final : public WelcomeRelaunchFlag
{
public:
    // The value is found again only under this same name.
    static inline const QString key = QStringLiteral("permissions.welcomeRelaunchForGrant");

    explicit UserDefaultsWelcomeRelaunchFlag(platform::DefaultsStore &defaults)
        : m_defaults(defaults)
    {
    }
    bool relaunchForGrant() const override;
    void setRelaunchForGrant(bool value) override;

private:
    // Not owned; the store must outlive this object.
    platform::DefaultsStore &m_defaults;
};

} // namespace ferrick::permissions
