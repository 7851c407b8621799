#pragma once

#include "Platform/KeyboardLayouts.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;

namespace ferrick::platform {

class GSettingsKeyWatch;

/// The keyboard layouts as the X server's core keyboard has them: one layout
/// per XKB group. `id` is the group's layout in `_XKB_RULES_NAMES` with its
/// variant in parentheses ("us", "ru", "us(intl)"); the name is the keymap's
/// group name. Current is the locked group; selecting locks a group. Its own
/// connection, opened at construction; requests run under an error trap. Main
/// thread only.
///
/// Where the desktop names its input sources (GNOME's
/// org.gnome.desktop.input-sources sources), only the groups of those sources
/// are listed, each once and in the sources' order: GNOME Shell adds the
/// locale's layout as a further group, which is no source of the person's.
/// A group repeating a listed source counts as that source, and selecting a
/// source locks its first group.
class XkbLayoutSwitcher final : public LayoutSwitching
{
public:
    /// `displayName` empty: $DISPLAY. `desktopSources` follows GNOME's
    /// sources key (null: the keymap's groups are the list).
    explicit XkbLayoutSwitcher(const QByteArray &displayName = {},
                               std::shared_ptr<GSettingsKeyWatch> desktopSources = nullptr);
    ~XkbLayoutSwitcher() override;
    XkbLayoutSwitcher(const XkbLayoutSwitcher &) = delete;
    XkbLayoutSwitcher &operator=(const XkbLayoutSwitcher &) = delete;

    /// Whether the display opened and has the XKB extension.
    bool isAvailable() const { return m_display != nullptr; }

    std::vector<KeyboardLayout> installedSelectable() override;
    std::optional<KeyboardLayout> current() override;
    bool select(const QString &id) override;
    [[nodiscard]] core::Subscription observeListChanges(std::function<void()> handler) override;

    /// The layout ids of a rules-names pair ("us,ru" and ",mac" give "us",
    /// "ru(mac)"); an empty layout entry is skipped.
    static std::vector<QString> layoutIDs(const QByteArray &layouts, const QByteArray &variants);

    /// The XKB layout ids of a GNOME sources value as `gsettings` prints it
    /// ("[('xkb', 'us'), ('xkb', 'ru+mac'), ('ibus', 'anthy')]" gives "us",
    /// "ru(mac)"; input-method engines are no groups and are left out); none
    /// when the text is no such list.
    static std::optional<std::vector<QString>> gnomeSourceIDs(const QByteArray &text);

private:
    /// Every group of the keymap, in group order.
    std::vector<KeyboardLayout> groups();
    /// The groups the person's sources have (all groups without desktop sources).
    std::vector<KeyboardLayout> sourcesOf(const std::vector<KeyboardLayout> &groups);
    std::optional<int> lockedGroup();

    std::shared_ptr<GSettingsKeyWatch> m_desktopSources;

    Display *m_display = nullptr;
};

} // namespace ferrick::platform
