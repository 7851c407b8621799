#pragma once

#include "FerrickDesign/AccentResolvedPalette.h"
#include "FerrickDesign/ThemePalette.h"
#include "FerrickCoreTypes/Signal.h"

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

namespace ferrick::platform {
class SystemAccentColor;
}

namespace ferrick::design {

class AccentStore;
class DesignScope;

/// The root of a hosted view tree: resolves the appearance once per change of
/// the store (theme, mode, style, system appearance in `auto` mode, accent
/// selection, custom colour) and publishes it on the host's DesignScope. Not
/// per paint: widgets below only read the stored environment.
///
/// A themed house sets theme, style and colour scheme (dark exactly when the
/// effective palette's appearance is darkAqua); a menu house (`isMenuHouse`)
/// sets only the accent, the menu flag and the system accent colour. A themed
/// house whose host is a window of its own also gives that window the
/// toolkit's light or dark appearance (its menus, scroll bars and tips).
/// Lives as a child of its host widget. Main thread only.
class AccentHouse final : public QObject
{
    Q_OBJECT

public:
    /// `currentSystemAccentHex` is called on every evaluation; empty means 007AFF.
    /// Nothing tells such a house that the system colour changed: a host that
    /// has a SystemAccentColor passes it instead (below).
    AccentHouse(QWidget *host, AccentStore &store, std::function<std::uint32_t()> currentSystemAccentHex = {},
                bool isMenuHouse = false);
    /// Reads the system accent colour from `systemAccent` on every evaluation
    /// and evaluates again whenever it reports a change (a desktop portal that
    /// answers after the window exists, or a new colour chosen on the desktop).
    /// The composition root makes one reader and hands it to every house;
    /// it must outlive the house.
    AccentHouse(QWidget *host, AccentStore &store, platform::SystemAccentColor &systemAccent, bool isMenuHouse = false);
    ~AccentHouse() override;

    /// Resolves again now (the shell calls it when the system accent colour changes).
    void reevaluate();

    AccentResolvedPalette paletteForTesting() const { return m_palette; }
    ThemePalette themeForTesting() const { return m_theme; }
    std::uint32_t systemAccentHexForTesting() const { return m_systemAccentHex; }
    bool isMenuHouseForTesting() const { return m_isMenuHouse; }
    /// How many times the house resolved the appearance.
    int evaluationCount() const { return m_evaluations; }

private:
    AccentStore &m_store;
    std::function<std::uint32_t()> m_currentSystemAccentHex;
    bool m_isMenuHouse;
    DesignScope *m_scope;
    std::vector<core::Subscription> m_subscriptions;
    AccentResolvedPalette m_palette;
    ThemePalette m_theme;
    std::uint32_t m_systemAccentHex = 0x007AFF;
    int m_evaluations = 0;
};

} // namespace ferrick::design
