#pragma once

#include "FerrickDesign/AccentPaletteResolver.h"
#include "FerrickDesign/ThemeStore.h"
#include "FerrickCore/EnumTraits.h"

#include <QString>

#include <optional>
#include <utility>

namespace ferrick::design {

/// How the accent is chosen.
enum class AccentSelection { Theme, System, Custom };

/// The user's accent choice, kept in the defaults under "accentPreset" and
/// "accentCustomHex", together with its own theme store (`appearance`) over
/// the same defaults, so one object carries the whole appearance choice.
/// Sets write through even when unchanged; observers hear only of real
/// changes. Main thread only.
class AccentStore
{
public:
    static inline const QString presetKey = QStringLiteral("accentPreset");
    static inline const QString customHexKey = QStringLiteral("accentCustomHex");
    /// Older preset names and the seed colour each migrates to.
    static const std::array<std::pair<const char16_t *, std::uint32_t>, 3> legacySeeds;
    /// The custom seed used when the selection is `custom` but no colour is stored.
    static constexpr std::uint32_t defaultCustomHex = 0x5468FF;

    /// Loads the choice. An unknown selection reads as `theme`; a legacy preset
    /// name becomes `custom` with its seed and is written back as such; a
    /// custom colour that is not an integer reads as none and is left in the
    /// defaults untouched.
    AccentStore(platform::DefaultsStore &defaults, bool systemIsDark);
    AccentStore(const AccentStore &) = delete;
    AccentStore &operator=(const AccentStore &) = delete;

    ThemeStore &appearance() { return m_appearance; }
    const ThemeStore &appearance() const { return m_appearance; }

    AccentSelection selection() const { return m_selection; }
    void setSelection(AccentSelection selection);
    std::optional<std::uint32_t> customHex() const { return m_customHex; }
    /// Writes the colour as an integer, or removes the key for none.
    void setCustomHex(std::optional<std::uint32_t> hex);

    /// The source the selection stands for, with `systemAccentHex` as the system seed.
    AccentSource source(std::uint32_t systemAccentHex) const;
    AccentResolvedPalette resolvedPalette(std::uint32_t currentSystemAccentHex, const ThemePalette &theme) const;
    /// Against the appearance's effective palette.
    AccentResolvedPalette resolvedPalette(std::uint32_t currentSystemAccentHex) const;

    [[nodiscard]] core::Subscription observeSelection(std::function<void()> handler)
    {
        return m_selectionChanged.connect(std::move(handler));
    }
    [[nodiscard]] core::Subscription observeCustomHex(std::function<void()> handler)
    {
        return m_customHexChanged.connect(std::move(handler));
    }

private:
    platform::DefaultsStore &m_defaults;
    ThemeStore m_appearance;
    AccentSelection m_selection = AccentSelection::Theme;
    std::optional<std::uint32_t> m_customHex;
    core::Signal<> m_selectionChanged;
    core::Signal<> m_customHexChanged;
};

} // namespace ferrick::design

namespace ferrick::core {
template<>
struct EnumTraits<design::AccentSelection> {
    using E = design::AccentSelection;
    static constexpr std::array cases = {
        EnumCase<E>{E::Theme, u"theme"}, EnumCase<E>{E::System, u"system"}, EnumCase<E>{E::Custom, u"custom"},
    };
};
} // namespace ferrick::core
