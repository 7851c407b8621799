/*
 * Loads the welcome's progress once in the constructor and answers from members afterwards. Each
 * setter changes the member and the defaults together, so a change made to the defaults elsewhere
 * is not noticed by an existing object.
 */
#include "FerrickPermissions/UserDefaultsOnboardingStore.h"

#include "Platform/DefaultsStore.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <limits>

namespace ferrick::permissions {

namespace {

int readInt(const platform::DefaultsStore &defaults, const QString &key)
{
    const qint64 value = defaults.integerValue(key).value_or(0);
    // Limits the 64-bit value to the range of int before the cast: 3000000000 reads as 2147483647
    // and does not wrap to a negative number.
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// Missing values read as false and 0, the state of a welcome not yet begun.
UserDefaultsOnboardingStore::UserDefaultsOnboardingStore(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_hasCompletedWelcome(defaults.boolValue(hasCompletedWelcomeKey).value_or(false))
    , m_welcomeStep(readInt(defaults, welcomeStepKey))
    , m_welcomeDismissCount(readInt(defaults, welcomeDismissCountKey))
{
}

void UserDefaultsOnboardingStore::setHasCompletedWelcome(bool value)
{
    m_hasCompletedWelcome = value;
    m_defaults.setValue(hasCompletedWelcomeKey, value);
}

void UserDefaultsOnboardingStore::setWelcomeStep(int value)
{
    m_welcomeStep = value;
    // Widened to qint64, the type readInt() gets back.
    m_defaults.setValue(welcomeStepKey, qint64(value));
}

void UserDefaultsOnboardingStore::setWelcomeDismissCount(int value)
{
    m_welcomeDismissCount = value;
    m_defaults.setValue(welcomeDismissCountKey, qint64(value));
}

} // namespace ferrick::permissions
