#pragma once

#include <QString>

#include <optional>

namespace ferrick::autoswitch {

/// The two typing languages the auto-switch tells apart.
enum class LayoutLanguage { en, ru };

namespace LayoutLanguages {
inline LayoutLanguage other(LayoutLanguage language)
{
    return language == LayoutLanguage::en ? LayoutLanguage::ru : LayoutLanguage::en;
}
/// The language a layout types: "us", "gb", "us(intl)" English; "ru",
/// "ru(mac)" Russian (exact, case-sensitive); none for any other layout.
std::optional<LayoutLanguage> fromLayoutID(const QString &layoutID);
/// "en" or "ru".
QString code(LayoutLanguage language);
} // namespace LayoutLanguages

} // namespace ferrick::autoswitch
