#include "FerrickCore/HotkeyValidator.h"

#include "FerrickCore/HotkeyKeyNames.h"

#include <QStringList>

namespace ferrick::core::HotkeyValidator {

namespace {

constexpr ModifierFlags shift = ModifierFlags::shift;
constexpr ModifierFlags control = ModifierFlags::control;
constexpr ModifierFlags option = ModifierFlags::option;
constexpr ModifierFlags command = ModifierFlags::command;

} // namespace

const QHash<HotkeyCombination, QString> &systemReserved()
{
    static const QHash<HotkeyCombination, QString> table = {
        {HotkeyCombination(QStringLiteral("D"), option | command), QStringLiteral("a shortcut of the desktop")},
        {HotkeyCombination(QStringLiteral("D"), control | command), QStringLiteral("Look up in Dictionary")},
        {HotkeyCombination(QStringLiteral("Space"), command), QStringLiteral("switching the input source")},
        {HotkeyCombination(QStringLiteral("Space"), option | command), QStringLiteral("Files search")},
        {HotkeyCombination(QStringLiteral("Q"), command), QStringLiteral("quitting an app")},
        {HotkeyCombination(QStringLiteral("W"), command), QStringLiteral("closing a window")},
        {HotkeyCombination(QStringLiteral("H"), command), QStringLiteral("hiding an app")},
        {HotkeyCombination(QStringLiteral("M"), command), QStringLiteral("minimising a window")},
        {HotkeyCombination(QStringLiteral("Tab"), command), QStringLiteral("switching apps")},
        {HotkeyCombination(QStringLiteral("3"), shift | command), QStringLiteral("a screenshot")},
        {HotkeyCombination(QStringLiteral("4"), shift | command), QStringLiteral("a screenshot")},
        {HotkeyCombination(QStringLiteral("5"), shift | command), QStringLiteral("screen recording")},
        {HotkeyCombination(QStringLiteral("Escape"), option | command), QStringLiteral("a shortcut of the desktop")},
        {HotkeyCombination(QStringLiteral("Q"), shift | command), QStringLiteral("logging out")},
        {HotkeyCombination(QStringLiteral("F"), control | command), QStringLiteral("full screen")},
    };
    return table;
}

const QList<HotkeyCombination> &measuredToArrive()
{
    static const QList<HotkeyCombination> list = {
        HotkeyCombination(QStringLiteral("D"), control | option),
        HotkeyCombination(QStringLiteral("D"), control | option | command),
        HotkeyCombination(QStringLiteral("D"), shift | command),
        HotkeyCombination(QStringLiteral("J"), shift | command),
        HotkeyCombination(QStringLiteral("Y"), option | command),
    };
    return list;
}

std::optional<HotkeyRejection> rejection(const HotkeyCombination &combination,
                                         const QHash<HotkeyCombination, QString> &takenBy)
{
    if (!combination.modifiers().containsAny(ModifierFlags::controlOptionCommand))
        return HotkeyRejection::needsModifier();
    if (!HotkeyKeyNames::keyCode(combination.key()))
        return HotkeyRejection::keyNotSupported(combination.key());
    const auto &reserved = systemReserved();
    if (const auto it = reserved.constFind(combination); it != reserved.constEnd())
        return HotkeyRejection::reservedBySystem(*it);
    if (const auto it = takenBy.constFind(combination); it != takenBy.constEnd())
        return HotkeyRejection::usedByOurOwn(*it);
    return std::nullopt;
}

QList<HotkeyCombination> suggestions(const HotkeyCombination &replacing,
                                     const QHash<HotkeyCombination, QString> &takenBy, int limit)
{
    QList<HotkeyCombination> result;
    if (limit <= 0)
        return result;
    for (const auto &candidate : measuredToArrive()) {
        if (result.size() >= limit)
            break;
        if (candidate == replacing || rejection(candidate, takenBy))
            continue;
        result.append(candidate);
    }
    return result;
}

std::optional<QString> suggestionLine(const HotkeyCombination &replacing,
                                      const QHash<HotkeyCombination, QString> &takenBy)
{
    const auto list = suggestions(replacing, takenBy, 3);
    if (list.isEmpty())
        return std::nullopt;
    QStringList shown;
    for (const auto &c : list)
        shown << c.displayString();
    return QStringLiteral("Try ") + shown.join(QStringLiteral(", "));
}

} // namespace ferrick::core::HotkeyValidator
