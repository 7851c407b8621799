/*
 * Keeps the explained kinds as a set of raw strings, filled once from the defaults and saved whole
 * at each mark.
 */
#include "FerrickPermissions/UserDefaultsPrePromptLog.h"

#include "Platform/DefaultsStore.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <limits>

namespace ferrick::permissions {

UserDefaultsPrePromptLog::UserDefaultsPrePromptLog(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
{
    // A missing array gives an empty set, and duplicate strings merge into one.
    const QStringList stored = defaults.stringArrayValue(key).value_or(QStringList());
    m_shown = QSet<QString>(stored.begin(), stored.end());
}

bool UserDefaultsPrePromptLog::hasShownPrePrompt(PermissionKind kind) const
{
    return m_shown.contains(rawValue(kind));
}

void UserDefaultsPrePromptLog::markPrePromptShown(PermissionKind kind)
{
    m_shown.insert(rawValue(kind));
    QStringList values(m_shown.begin(), m_shown.end());
    // QSet has no fixed order; sorting makes equal sets save as equal arrays.
    values.sort();
    m_defaults.setValue(key, values);
}

} // namespace ferrick::permissions
