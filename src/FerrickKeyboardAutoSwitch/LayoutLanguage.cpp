/*
 * Maps layout ids to one of two languages, and a language to its short code.
 */
#include "FerrickKeyboardAutoSwitch/LayoutLanguage.h"

#include <QHash>

namespace ferrick::autoswitch::LayoutLanguages {

std::optional<LayoutLanguage> fromLayoutID(const QString &layoutID)
{
    static const QHash<QString, LayoutLanguage> table{
        {QStringLiteral("us"), LayoutLanguage::en},      {QStringLiteral("gb"), LayoutLanguage::en},
        {QStringLiteral("us(intl)"), LayoutLanguage::en}, {QStringLiteral("ru"), LayoutLanguage::ru},
        {QStringLiteral("ru(mac)"), LayoutLanguage::ru},
    };
    // The whole id has to match: "us(intl)" is found, while "US" or an unlisted variant of "ru"
    // gives none and is not taken for its base layout.
    const auto it = table.constFind(layoutID);
    return it == table.constEnd() ? std::nullopt : std::optional<LayoutLanguage>(*it);
}

QString code(LayoutLanguage language)
{
    return language == LayoutLanguage::en ? QStringLiteral("en") : QStringLiteral("ru");
}

} // namespace ferrick::autoswitch::LayoutLanguages
