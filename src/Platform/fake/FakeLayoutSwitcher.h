#pragma once

#include "Platform/KeyboardLayouts.h"

#include <QStringList>

#include <algorithm>

namespace ferrick::platform {

/// Layouts in memory: `select` records every id asked for and makes it current
/// when one of `installed` has it.
class FakeLayoutSwitcher final : public LayoutSwitching
{
public:
    FakeLayoutSwitcher(std::vector<KeyboardLayout> installed, QString currentID)
        : installed(std::move(installed))
        , currentID(std::move(currentID))
    {
    }

    std::vector<KeyboardLayout> installedSelectable() override { return installed; }
    std::optional<KeyboardLayout> current() override
    {
        const auto it = std::find_if(installed.begin(), installed.end(),
                                     [this](const KeyboardLayout &layout) { return layout.id == currentID; });
        return it == installed.end() ? std::nullopt : std::optional<KeyboardLayout>(*it);
    }
    bool select(const QString &id) override
    {
        selectCalls.append(id);
        if (refusesSelection)
            return false;
        const bool known = std::any_of(installed.begin(), installed.end(),
                                       [&id](const KeyboardLayout &layout) { return layout.id == id; });
        if (known)
            currentID = id;
        return known;
    }

    std::vector<KeyboardLayout> installed;
    QString currentID;
    QStringList selectCalls;
    /// Answers every selection with false (the system refused).
    bool refusesSelection = false;
};

} // namespace ferrick::platform
