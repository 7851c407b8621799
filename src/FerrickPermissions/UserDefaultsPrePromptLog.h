#pragma once

#include "FerrickPermissions/Seams.h"

#include <QSet>
#include <QString>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::permissions {

/// The kinds explained before their first request, as raw values under
/// "permissions.prePromptShown" (an array of strings), read once when created.
/// Strings that name no kind are kept and written back.
class UserDefaultsPrePromptLog final : public PrePromptLog
{
public:
    static inline const QString key = QStringLiteral("permissions.prePromptShown");

    explicit UserDefaultsPrePromptLog(platform::DefaultsStore &defaults);
    bool hasShownPrePrompt(PermissionKind kind) const override;
    void markPrePromptShown(PermissionKind kind) override;

private:
    platform::DefaultsStore &m_defaults;
    QSet<QString> m_shown;
};

} // namespace ferrick::permissions
