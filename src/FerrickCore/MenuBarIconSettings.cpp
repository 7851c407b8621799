#include "FerrickCore/MenuBarIconSettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::core {

MenuBarIconSettings::MenuBarIconSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_visible(defaults.boolValue(key).value_or(true))
{
    m_storeSubscription = m_defaults.observe(key, [this] { storedValueChanged(); });
}

void MenuBarIconSettings::setVisible(bool visible)
{
    m_visible.set(visible);
    m_defaults.setValue(key, visible);
    if (m_onChanged)
        m_onChanged();
}

void MenuBarIconSettings::storedValueChanged()
{
    // Our own writes land here too, with the value already taken: nothing to do.
    if (!m_visible.set(m_defaults.boolValue(key).value_or(true)))
        return;
    if (m_onChanged)
        m_onChanged();
}

} // namespace ferrick::core
