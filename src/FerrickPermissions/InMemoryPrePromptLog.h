#pragma once

#include "FerrickPermissions/Seams.h"

#include <set>

namespace ferrick::permissions {

/// A pre-prompt log that forgets everything with the process.
class InMemoryPrePromptLog final : public PrePromptLog
{
public:
    explicit InMemoryPrePromptLog(std::set<PermissionKind> seeded = {})
        : m_shown(std::move(seeded))
    {
    }
    bool hasShownPrePrompt(PermissionKind kind) const override { return m_shown.count(kind) != 0; }
    void markPrePromptShown(PermissionKind kind) override { m_shown.insert(kind); }

private:
    std::set<PermissionKind> m_shown;
};

} // namespace ferrick::permissions
