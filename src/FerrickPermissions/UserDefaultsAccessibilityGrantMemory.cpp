/*
 * Passes one flag straight to and from the defaults store, with no copy kept here.
 */
#include "FerrickPermissions/UserDefaultsAccessibilityGrantMemory.h"

#include "Platform/DefaultsStore.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <limits>

namespace ferrick::permissions {

bool UserDefaultsAccessibilityGrantMemory::wasEverTrusted() const
{
    // With no stored value the answer is false, as if trust was never seen.
    return m_defaults.boolValue(key).value_or(false);
}

void UserDefaultsAccessibilityGrantMemory::setWasEverTrusted(bool value)
{
    m_defaults.setValue(key, value);
}

} // namespace ferrick::permissions
