#include "Platform/x11/XkbLayoutSwitcher.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <QList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBrules.h>

#include <cstdlib>

namespace ferrick::platform {

XkbLayoutSwitcher::XkbLayoutSwitcher(const QByteArray &displayName)
{
    x11::installErrorHandler();
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    m_display = XkbOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr, nullptr, &major,
                               &minor, &reason);
}

XkbLayoutSwitcher::~XkbLayoutSwitcher()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::vector<QString> XkbLayoutSwitcher::layoutIDs(const QByteArray &layouts, const QByteArray &variants)
{
    const QList<QByteArray> names = layouts.split(',');
    const QList<QByteArray> kinds = variants.split(',');
    std::vector<QString> ids;
    for (qsizetype i = 0; i < names.size() && i < XkbNumKbdGroups; ++i) {
        const QString name = QString::fromUtf8(names[i].trimmed());
        if (name.isEmpty())
            continue;
        const QString variant = i < kinds.size() ? QString::fromUtf8(kinds[i].trimmed()) : QString();
        ids.push_back(variant.isEmpty() ? name : QStringLiteral("%1(%2)").arg(name, variant));
    }
    return ids;
}

std::vector<KeyboardLayout> XkbLayoutSwitcher::installedSelectable()
{
    if (!m_display)
        return {};
    x11::X11ErrorTrap trap(m_display);
    XkbRF_VarDefsRec defs{};
    char *rulesFile = nullptr;
    if (!XkbRF_GetNamesProp(m_display, &rulesFile, &defs))
        return {};
    const std::vector<QString> ids = layoutIDs(defs.layout, defs.variant);
    std::free(rulesFile);
    std::free(defs.model);
    std::free(defs.layout);
    std::free(defs.variant);
    std::free(defs.options);

    std::vector<QString> groupNames(ids.size());
    if (XkbDescPtr keyboard = XkbAllocKeyboard()) {
        if (XkbGetNames(m_display, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
            for (size_t group = 0; group < ids.size(); ++group) {
                const Atom atom = keyboard->names->groups[group];
                if (atom == None)
                    continue;
                if (char *name = XGetAtomName(m_display, atom)) {
                    groupNames[group] = QString::fromUtf8(name);
                    XFree(name);
                }
            }
        }
        XkbFreeKeyboard(keyboard, 0, True);
    }
    if (trap.errorCode() != 0)
        return {};
    std::vector<KeyboardLayout> layouts;
    for (size_t group = 0; group < ids.size(); ++group)
        layouts.push_back({ids[group], groupNames[group].isEmpty() ? ids[group] : groupNames[group]});
    return layouts;
}

std::optional<int> XkbLayoutSwitcher::lockedGroup()
{
    if (!m_display)
        return std::nullopt;
    x11::X11ErrorTrap trap(m_display);
    XkbStateRec state{};
    const Status status = XkbGetState(m_display, XkbUseCoreKbd, &state);
    if (trap.errorCode() != 0 || status != Success)
        return std::nullopt;
    return int(state.locked_group);
}

std::optional<KeyboardLayout> XkbLayoutSwitcher::current()
{
    const std::optional<int> group = lockedGroup();
    if (!group)
        return std::nullopt;
    const std::vector<KeyboardLayout> layouts = installedSelectable();
    if (*group < 0 || size_t(*group) >= layouts.size())
        return std::nullopt;
    return layouts[size_t(*group)];
}

bool XkbLayoutSwitcher::select(const QString &id)
{
    if (!m_display || id.isEmpty())
        return false;
    const std::vector<KeyboardLayout> layouts = installedSelectable();
    for (size_t group = 0; group < layouts.size(); ++group) {
        if (layouts[group].id != id)
            continue;
        {
            x11::X11ErrorTrap trap(m_display);
            XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(group));
            if (trap.errorCode() != 0)
                return false;
        }
        return lockedGroup() == int(group);
    }
    return false;
}

} // namespace ferrick::platform
