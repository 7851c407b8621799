#pragma once

#include "AccessibilityBus.h"
#include "AccessibleTree.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <map>
#include <memory>

namespace ferrick::e2e {

/// A case that reads Ondrel's widgets as a screen reader does, over its own
/// fixture `Base` (a PrivateDesktopTest): the desktop's accessibility bus and a
/// tree per Ondrel, both ended before the desktop is.
template<typename Base>
class AccessibleCase : public Base
{
protected:
    void TearDown() override
    {
        m_trees.clear();
        m_bus.reset();
        Base::TearDown();
    }

    /// Before Ondrel starts: the accessibility bus its objects are read on
    /// (the session's accessibility turned on).
    void startAccessibilityBus()
    {
        m_bus = std::make_unique<AccessibilityBus>(this->desktop(), true);
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
    }

    /// The accessible objects of the Ondrel of `pid`.
    AccessibleTree &tree(pid_t pid)
    {
        std::unique_ptr<AccessibleTree> &slot = m_trees[pid];
        if (!slot)
            slot = std::make_unique<AccessibleTree>(m_bus->address(), pid);
        return *slot;
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::map<pid_t, std::unique_ptr<AccessibleTree>> m_trees;
};

} // namespace ferrick::e2e
