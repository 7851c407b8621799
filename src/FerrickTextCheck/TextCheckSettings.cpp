/*
 * Keeps the on/off switch and the language set in memory, read from the defaults store once, at
 * construction. The two value setters compare with the old value, update the member, write the
 * store and only then signal, so a handler that reads back sees the new state.
 */
#include "FerrickTextCheck/TextCheckSettings.h"

#include "Platform/DefaultsStore.h"

#include <QVariantList>

namespace ferrick::textcheck {

namespace {

std::set<TextCheckLanguage> defaultLanguages()
{
    return {betaLanguages().begin(), betaLanguages().end()};
}

std::set<TextCheckLanguage> loadLanguages(const QVariant &stored)
{
    if (!stored.isValid() || stored.typeId() != QMetaType::QVariantList)
        return defaultLanguages();
    std::set<TextCheckLanguage> languages;
    for (const QVariant &element : stored.toList()) {
        // One element that is not a string rejects the array and brings back the defaults. A
        // string that names no known language is only skipped, so an empty array, or one of
        // unknown codes, yields an empty set.
        if (element.typeId() != QMetaType::QString)
            return defaultLanguages();
        if (const std::optional<TextCheckLanguage> language = textCheckLanguageFromRaw(element.toString()))
            languages.insert(*language);
    }
    return languages;
}

} // namespace

TextCheckSettings::TextCheckSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_isEnabled(defaults.boolValue(isEnabledKey).value_or(false))
    , m_enabledLanguages(loadLanguages(defaults.value(enabledLanguagesKey)))
{
}

void TextCheckSettings::setEnabled(bool enabled)
{
    const bool changed = enabled != m_isEnabled;
    m_isEnabled = enabled;
    m_defaults.setValue(isEnabledKey, enabled);
    if (changed)
        m_changed.emit();
}

void TextCheckSettings::setEnabledLanguages(const std::set<TextCheckLanguage> &languages)
{
    const bool changed = languages != m_enabledLanguages;
    m_enabledLanguages = languages;
    QVariantList stored;
    for (const TextCheckLanguage language : languages)
        stored.append(rawValue(language));
    m_defaults.setValue(enabledLanguagesKey, stored);
    if (changed)
        m_changed.emit();
}

void TextCheckSettings::setLanguageEnabled(TextCheckLanguage language, bool enabled)
{
    // Works on a copy, because setEnabledLanguages must compare the new set with the unchanged
    // member to know whether to signal.
    std::set<TextCheckLanguage> languages = m_enabledLanguages;
    if (enabled)
        languages.insert(language);
    else
        languages.erase(language);
    setEnabledLanguages(languages);
}

} // namespace ferrick::textcheck
