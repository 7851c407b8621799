/*
 * Lists, reads and locks the keyboard groups of the X server, with layout ids instead of group
 * numbers towards callers. groups() reads the keymap afresh on each call, sourcesOf() cuts and
 * reorders that list by the desktop's sources, and installedSelectable(), current() and select()
 * build on the pair. Positions in groups() are taken as group numbers, those in the sourcesOf()
 * list are not, so select() works with both lists.
 */
#include "Platform/x11/XkbLayoutSwitcher.h"

#include "Platform/gnome/GSettingsKeyWatch.h"
#include "Platform/x11/X11ErrorTrap.h"

#include <QList>
#include <QRegularExpression>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBrules.h>

#include <algorithm>
#include <cstdlib>

namespace ferrick::platform {

XkbLayoutSwitcher::XkbLayoutSwitcher(const QByteArray &displayName, std::shared_ptr<GSettingsKeyWatch> desktopSources)
    : m_desktopSources(std::move(desktopSources))
{
    x11::installErrorHandler();
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    // major and minor go in as the version this code was built against and come back as the
    // server's; a missing or mismatched extension gives a null display, just as a failed
    // connection does.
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
    // Names and variants pair up by position, so a skipped empty layout takes its variant with it:
    // ",ru" with "intl,mac" gives "ru(mac)". Entries beyond XkbNumKbdGroups, which is 4, are
    // dropped.
    for (qsizetype i = 0; i < names.size() && i < XkbNumKbdGroups; ++i) {
        const QString name = QString::fromUtf8(names[i].trimmed());
        if (name.isEmpty())
            continue;
        const QString variant = i < kinds.size() ? QString::fromUtf8(kinds[i].trimmed()) : QString();
        ids.push_back(variant.isEmpty() ? name : QStringLiteral("%1(%2)").arg(name, variant));
    }
    return ids;
}

std::optional<std::vector<QString>> XkbLayoutSwitcher::gnomeSourceIDs(const QByteArray &text)
{
    // "@a(ss) []" for an empty list, else "[('xkb', 'us'), …]".
    QByteArray list = text.trimmed();
    if (list.startsWith("@a(ss)"))
        list = list.mid(6).trimmed();
    // An empty list passes this check and returns an empty vector, while other text returns
    // nullopt; sourcesOf() treats both as no restriction.
    if (!list.startsWith('[') || !list.endsWith(']'))
        return std::nullopt;
    static const QRegularExpression source(QStringLiteral(R"(\(\s*'([^']*)'\s*,\s*'([^']*)'\s*\))"));
    std::vector<QString> ids;
    QRegularExpressionMatchIterator matches = source.globalMatch(QString::fromUtf8(list));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.captured(1) != u"xkb" || match.captured(2).isEmpty())
            continue;
        const QString id = match.captured(2);
        // A plus sign joins layout and variant: "us+intl" splits at 2 and becomes "us(intl)", the
        // form layoutIDs() gives, so that the two can be compared.
        const qsizetype plus = id.indexOf(u'+');
        ids.push_back(plus < 0 ? id : QStringLiteral("%1(%2)").arg(id.left(plus), id.mid(plus + 1)));
    }
    return ids;
}

std::vector<KeyboardLayout> XkbLayoutSwitcher::sourcesOf(const std::vector<KeyboardLayout> &groups)
{
    const std::optional<std::vector<QString>> sources =
        m_desktopSources && m_desktopSources->value() ? gnomeSourceIDs(*m_desktopSources->value()) : std::nullopt;
    if (!sources || sources->empty())
        return groups;
    std::vector<KeyboardLayout> listed;
    // With groups us, ru, us and sources ru, us, the result is ru, then the first us. A source
    // without a group in the keymap is passed over.
    for (const QString &id : *sources) {
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const KeyboardLayout &l) { return l.id == id; });
        const bool seen =
            std::any_of(listed.begin(), listed.end(), [&](const KeyboardLayout &l) { return l.id == id; });
        if (group != groups.end() && !seen)
            listed.push_back(*group);
    }
    // Sources that name no group of this keymap (another session's): the keymap's own groups.
    return listed.empty() ? groups : listed;
}

core::Subscription XkbLayoutSwitcher::observeListChanges(std::function<void()> handler)
{
    return m_desktopSources ? m_desktopSources->observeChanges(std::move(handler)) : core::Subscription();
}

std::vector<KeyboardLayout> XkbLayoutSwitcher::installedSelectable()
{
    return sourcesOf(groups());
}

std::vector<KeyboardLayout> XkbLayoutSwitcher::groups()
{
    if (!m_display)
        return {};
    x11::X11ErrorTrap trap(m_display);
    XkbRF_VarDefsRec defs{};
    char *rulesFile = nullptr;
    if (!XkbRF_GetNamesProp(m_display, &rulesFile, &defs))
        return {};
    // The ids are strings of their own, so the buffers behind defs can be freed right after;
    // free() ignores a null one.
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
                // A group without a name atom keeps an empty name here and is shown under its id
                // below.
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
    // An X error in the requests above discards the whole list, instead of returning one with
    // gaps.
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
    // The locked group, not the effective one, which also counts base and latched groups: select()
    // sets the lock and compares against it.
    return int(state.locked_group);
}

std::optional<KeyboardLayout> XkbLayoutSwitcher::current()
{
    const std::optional<int> group = lockedGroup();
    if (!group)
        return std::nullopt;
    const std::vector<KeyboardLayout> all = groups();
    if (*group < 0 || size_t(*group) >= all.size())
        return std::nullopt;
    // A group repeating a source (the desktop's locale group) is that source.
    const QString id = all[size_t(*group)].id;
    // In us, ru, us with group 2 locked, matching by id returns the first us. A locked group
    // missing from the listed sources gives nullopt.
    for (const KeyboardLayout &layout : sourcesOf(all))
        if (layout.id == id)
            return layout;
    return std::nullopt;
}

bool XkbLayoutSwitcher::select(const QString &id)
{
    if (!m_display || id.isEmpty())
        return false;
    const std::vector<KeyboardLayout> layouts = groups();
    const std::vector<KeyboardLayout> listed = sourcesOf(layouts);
    if (std::none_of(listed.begin(), listed.end(), [&](const KeyboardLayout &l) { return l.id == id; }))
        return false;
    for (size_t group = 0; group < layouts.size(); ++group) {
        if (layouts[group].id != id)
            continue;
        {
            // The inner scope ends this trap before lockedGroup() sets its own on the same
            // display.
            x11::X11ErrorTrap trap(m_display);
            XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(group));
            if (trap.errorCode() != 0)
                return false;
        }
        // Reads the lock back, so true means the server reports this group; an unreadable state
        // compares unequal and gives false.
        return lockedGroup() == int(group);
    }
    return false;
}

} // namespace ferrick::platform
