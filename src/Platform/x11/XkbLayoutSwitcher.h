#pragma once

#include "Platform/KeyboardLayouts.h"

#include <QByteArray>

typedef struct _XDisplay Display;

namespace ferrick::platform {

/// The keyboard layouts as the X server's core keyboard has them: one layout
/// per XKB group. `id` is the group's layout in `_XKB_RULES_NAMES` with its
/// variant in parentheses ("us", "ru", "us(intl)"); the name is the keymap's
/// group name. Current is the locked group; selecting locks a group. Its own
/// connection, opened at construction; requests run under an error trap. Main
/// thread only.
class XkbLayoutSwitcher final : public LayoutSwitching
{
public:
    /// `displayName` empty: $DISPLAY.
    explicit XkbLayoutSwitcher(const QByteArray &displayName = {});
    ~XkbLayoutSwitcher() override;
    XkbLayoutSwitcher(const XkbLayoutSwitcher &) = delete;
    XkbLayoutSwitcher &operator=(const XkbLayoutSwitcher &) = delete;

    /// Whether the display opened and has the XKB extension.
    bool isAvailable() const { return m_display != nullptr; }

    std::vector<KeyboardLayout> installedSelectable() override;
    std::optional<KeyboardLayout> current() override;
    bool select(const QString &id) override;

    /// The layout ids of a rules-names pair ("us,ru" and ",mac" give "us",
    /// "ru(mac)"); an empty layout entry is skipped.
    static std::vector<QString> layoutIDs(const QByteArray &layouts, const QByteArray &variants);

private:
    std::optional<int> lockedGroup();

    Display *m_display = nullptr;
};

} // namespace ferrick::platform
