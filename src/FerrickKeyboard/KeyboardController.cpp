#include "FerrickKeyboard/KeyboardController.h"

#include "FerrickKeyboard/LayoutCyclePolicy.h"

#include <algorithm>

namespace ferrick::keyboard {

KeyboardController::KeyboardController(platform::LayoutSwitching &switcher)
    : m_switcher(switcher)
{
    m_listChanges = m_switcher.observeListChanges([this] { refresh(); });
}

void KeyboardController::refresh()
{
    // The list first: observers of the current layout find it in the new list.
    m_layouts.set(m_switcher.installedSelectable());
    m_current.set(m_switcher.current());
}

void KeyboardController::readCurrent()
{
    // Another program (the desktop's own switcher, setxkbmap) may have
    // switched since: the next layout is counted from the one the keyboard
    // has now. When the system reports none, the one last known stands.
    if (std::optional<KeyboardLayout> system = m_switcher.current())
        m_current.set(std::move(system));
}

void KeyboardController::cycle()
{
    readCurrent();
    const QString from = current() ? current()->id : QString();
    const std::optional<KeyboardLayout> target = LayoutCyclePolicy::next(from, layouts());
    if (!target || !m_switcher.select(target->id))
        return;
    switched(*target);
}

void KeyboardController::select(const QString &id)
{
    const auto found = std::find_if(layouts().begin(), layouts().end(),
                                    [&id](const KeyboardLayout &layout) { return layout.id == id; });
    if (found == layouts().end())
        return;
    readCurrent();
    if (current() && current()->id == id)
        return;
    const KeyboardLayout target = *found;
    if (!m_switcher.select(id))
        return;
    switched(target);
}

void KeyboardController::switched(const KeyboardLayout &layout)
{
    m_current.set(layout);
    if (m_onSwitched)
        m_onSwitched(layout);
}

} // namespace ferrick::keyboard
