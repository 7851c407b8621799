/*
 * Loads, migrates and saves the accent choice, and turns it into a source for
 * AccentPaletteResolver. The constructor reads both keys and settles selection and colour before
 * it writes anything back. Later changes go through the setters, which update the member, then the
 * defaults, then notify, so a handler that reads the store sees the new value.
 */
#include "FerrickDesign/AccentStore.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::design {

// The seeds equal the mark seeds from which AccentPresetTable derives the presets of the same
// names. Changing one here changes what a stored old name turns into.
const std::array<std::pair<const char16_t *, std::uint32_t>, 3> AccentStore::legacySeeds = {{
    {u"honey", 0xF7B53B},
    {u"cypress", 0x488067},
    {u"cerulean", 0x82A4BD},
}};

AccentStore::AccentStore(platform::DefaultsStore &defaults, bool systemIsDark)
    : m_defaults(defaults)
    , m_appearance(defaults, systemIsDark)
{
    // The custom colour: an integer keeps its low 32 bits. Anything else stored
    // there (a string, a bool, …) reads as no colour and is left as it is, so
    // a value we cannot read is never replaced by black.
    std::optional<std::uint32_t> custom;
    const bool customPresent = defaults.contains(customHexKey);
    // Going through the unsigned type makes the mask well defined for negative numbers: -1 becomes
    // FFFFFFFF.
    if (const std::optional<qint64> stored = defaults.integerValue(customHexKey))
        custom = std::uint32_t(quint64(*stored) & 0xFFFFFFFFu);
    const bool customReadable = !customPresent || custom.has_value();

    bool migrated = false;
    AccentSelection selection = AccentSelection::Theme;
    if (const std::optional<QString> raw = defaults.stringValue(presetKey)) {
        if (const auto known = core::fromRaw<AccentSelection>(*raw)) {
            selection = *known;
        } else {
            // A matching old name overrides any custom colour read above. A name that matches
            // nothing leaves the selection at theme, and the stored string is not rewritten.
            for (const auto &[name, seed] : legacySeeds) {
                if (*raw == QStringView(name)) {
                    selection = AccentSelection::Custom;
                    custom = seed;
                    migrated = true;
                }
            }
        }
    }

    m_selection = selection;
    m_customHex = custom;
    if (migrated) {
        // Both keys are written, so the next start finds a known selection and does not migrate
        // again.
        m_defaults.setValue(presetKey, core::rawValue(AccentSelection::Custom));
        m_defaults.setValue(customHexKey, qint64(*custom));
    } else if (customReadable && custom) {
        // Stores the cut-down value: 1005468FF in the defaults is replaced by 5468FF.
        m_defaults.setValue(customHexKey, qint64(*custom));
    }
}

void AccentStore::setSelection(AccentSelection selection)
{
    const bool changed = selection != m_selection;
    m_selection = selection;
    m_defaults.setValue(presetKey, core::rawValue(selection));
    if (changed)
        m_selectionChanged.emit();
}

void AccentStore::setCustomHex(std::optional<std::uint32_t> hex)
{
    // Compared as optionals, so going from no colour to black counts as a change.
    const bool changed = hex != m_customHex;
    m_customHex = hex;
    if (hex)
        m_defaults.setValue(customHexKey, qint64(*hex));
    else
        m_defaults.removeValue(customHexKey);
    if (changed)
        m_customHexChanged.emit();
}

AccentSource AccentStore::source(std::uint32_t systemAccentHex) const
{
    switch (m_selection) {
    case AccentSelection::Theme:
        return AccentSource::theme();
    case AccentSelection::System:
        return AccentSource::system(systemAccentHex);
    case AccentSelection::Custom:
        break;
    }
    // Only the custom selection gets here. The default stands in for a missing colour without
    // being stored, so customHex() still reports none.
    return AccentSource::custom(m_customHex.value_or(defaultCustomHex));
}

AccentResolvedPalette AccentStore::resolvedPalette(std::uint32_t currentSystemAccentHex, const ThemePalette &theme) const
{
    return AccentPaletteResolver::resolvedPalette(source(currentSystemAccentHex), theme);
}

AccentResolvedPalette AccentStore::resolvedPalette(std::uint32_t currentSystemAccentHex) const
{
    return resolvedPalette(currentSystemAccentHex, m_appearance.effectivePalette());
}

} // namespace ferrick::design
