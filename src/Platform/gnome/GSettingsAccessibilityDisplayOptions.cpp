/*
 * Turns the desktop's animation setting into a reduce-motion flag by watching one key and
 * inverting its boolean. A change reported by the watch runs apply(), which updates the flag and
 * tells the observers only when it differs.
 */
#include "Platform/gnome/GSettingsAccessibilityDisplayOptions.h"

namespace ferrick::platform {

GSettingsAccessibilityDisplayOptions::GSettingsAccessibilityDisplayOptions(const QString &program,
                                                                           ChildProcessLauncher *launcher,
                                                                           QObject *parent)
    : QObject(parent)
    , m_watch(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), program, launcher)
{
    m_watchChanges = m_watch.observeChanges([this] { apply(); });
}

GSettingsAccessibilityDisplayOptions::~GSettingsAccessibilityDisplayOptions() = default;

core::Subscription GSettingsAccessibilityDisplayOptions::observeChanges(std::function<void()> handler)
{
    return m_changed.connect(std::move(handler));
}

void GSettingsAccessibilityDisplayOptions::apply()
{
    // A value that is no boolean leaves the setting as it was.
    const std::optional<bool> enabled =
        m_watch.value() ? GSettingsKeyWatch::parseBoolean(*m_watch.value()) : std::nullopt;
    if (!enabled)
        return;
    const bool reduce = !*enabled;
    // exchange() stores the new flag and returns the old one in one step. Going from false to true
    // emits once; a second true emits nothing.
    if (m_reduceMotion.exchange(reduce) != reduce)
        m_changed.emit();
}

} // namespace ferrick::platform
