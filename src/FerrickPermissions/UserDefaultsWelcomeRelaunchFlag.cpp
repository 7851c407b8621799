/*
 * Reads and writes the relaunch flag directly in the defaults store, keeping no copy in the
 * object.
 */
#include "FerrickPermissions/UserDefaultsWelcomeRelaunchFlag.h"

#include "Platform/DefaultsStore.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <limits>

namespace ferrick::permissions {

bool UserDefaultsWelcomeRelaunchFlag::relaunchForGrant() const
{
    // Without a stored value the flag reads as not set.
    return m_defaults.boolValue(key).value_or(false);
}

void UserDefaultsWelcomeRelaunchFlag::setRelaunchForGrant(bool value)
{
    m_defaults.setValue(key, value);
}

} // namespace ferrick::permissions
