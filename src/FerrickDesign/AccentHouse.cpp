#include "FerrickDesign/AccentHouse.h"

#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DesignScope.h"
#include "Platform/SystemAccentColor.h"
#include "Platform/x11/QtWindowAppearance.h"

#include <QWidget>

namespace ferrick::design {

AccentHouse::AccentHouse(QWidget *host, AccentStore &store, std::function<std::uint32_t()> currentSystemAccentHex,
                         bool isMenuHouse)
    : QObject(host)
    , m_store(store)
    , m_currentSystemAccentHex(currentSystemAccentHex ? std::move(currentSystemAccentHex)
                                                      : std::function<std::uint32_t()>([] { return 0x007AFFu; }))
    , m_isMenuHouse(isMenuHouse)
    , m_scope(DesignScope::install(host))
{
    auto again = [this] { reevaluate(); };
    // observeAppearance already folds theme, mode, style and the system
    // appearance (only while the mode is auto) into one notification per change.
    m_subscriptions.push_back(store.appearance().observeAppearance(again));
    m_subscriptions.push_back(store.observeSelection(again));
    m_subscriptions.push_back(store.observeCustomHex(again));
    reevaluate();
}

AccentHouse::AccentHouse(QWidget *host, AccentStore &store, platform::SystemAccentColor &systemAccent,
                         bool isMenuHouse)
    : AccentHouse(host, store, [&systemAccent] { return systemAccent.currentHex(); }, isMenuHouse)
{
    m_subscriptions.push_back(systemAccent.observe([this] { reevaluate(); }));
}

AccentHouse::~AccentHouse() = default;

void AccentHouse::reevaluate()
{
    ++m_evaluations;
    const ThemeStore &appearance = m_store.appearance();
    m_theme = appearance.effectivePalette();
    m_systemAccentHex = m_currentSystemAccentHex() & 0xFFFFFF;
    m_palette = m_store.resolvedPalette(m_systemAccentHex, m_theme);

    DesignEnvironment env;
    env.accent = m_palette;
    env.menuHouse = m_isMenuHouse;
    env.systemAccentHex = m_systemAccentHex;
    if (!m_isMenuHouse) {
        env.theme = m_theme;
        env.style = appearance.style();
        env.colorScheme = m_theme.appearance == ThemeAppearance::DarkAqua ? ColorScheme::Dark : ColorScheme::Light;
    }
    m_scope->setEnvironment(env, !m_isMenuHouse);
    // A house at the top of a window of its own binds that window to the
    // theme: the toolkit's own controls (menus, scroll bars, tips) follow
    // the light or dark appearance as they do in the hub's panels.
    if (auto *host = qobject_cast<QWidget *>(parent()); host && !m_isMenuHouse && host->isWindow())
        platform::QtWindowAppearance::apply(*host, env.colorScheme == ColorScheme::Dark);
}

} // namespace ferrick::design
