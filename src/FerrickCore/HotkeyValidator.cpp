/*
 * Decides whether a chord can serve as a shortcut and, when it cannot, which others to offer. Two
 * fixed tables drive this: chords the desktop claims, and chords known to arrive. A candidate from
 * the second table goes through the same check as a chord the user records, so nothing is offered
 * that the check would refuse. The caller passes in the chords already held by other shortcuts;
 * the code keeps no state beyond the tables.
 */
#include "FerrickCore/HotkeyValidator.h"

#include "FerrickCore/HotkeyKeyNames.h"

#include <QStringList>

namespace ferrick::core::HotkeyValidator {

namespace {

// Short names that keep the table rows below readable.
constexpr ModifierFlags shift = ModifierFlags::shift;
constexpr ModifierFlags control = ModifierFlags::control;
constexpr ModifierFlags option = ModifierFlags::option;
constexpr ModifierFlags command = ModifierFlags::command;

} // namespace

// The table is built on the first call and shared by reference afterwards. Lookup is by equal
// chord, which is why Space and Tab are listed both with and without Shift.
const QHash<HotkeyCombination, QString> &systemReserved()
{
    // The default bindings of the Linux desktops (GNOME, KDE Plasma, Xfce):
    // the desktop grabs these first, so Ondrel would never receive them.
    // Command is Super, Option is Alt.
    static const QHash<HotkeyCombination, QString> table = {
        {HotkeyCombination(QStringLiteral("Space"), command), QStringLiteral("switching the input source")},
        {HotkeyCombination(QStringLiteral("Space"), shift | command), QStringLiteral("switching the input source")},
        {HotkeyCombination(QStringLiteral("Tab"), command), QStringLiteral("switching apps")},
        {HotkeyCombination(QStringLiteral("Tab"), shift | command), QStringLiteral("switching apps")},
        {HotkeyCombination(QStringLiteral("H"), command), QStringLiteral("hiding a window")},
        {HotkeyCombination(QStringLiteral("Up"), command), QStringLiteral("maximising a window")},
        {HotkeyCombination(QStringLiteral("Down"), command), QStringLiteral("restoring a window")},
        {HotkeyCombination(QStringLiteral("Left"), command), QStringLiteral("tiling a window to the left")},
        {HotkeyCombination(QStringLiteral("Right"), command), QStringLiteral("tiling a window to the right")},
        {HotkeyCombination(QStringLiteral("A"), command), QStringLiteral("showing the apps")},
        {HotkeyCombination(QStringLiteral("V"), command), QStringLiteral("showing the notifications")},
        {HotkeyCombination(QStringLiteral("M"), command), QStringLiteral("showing the notifications")},
        {HotkeyCombination(QStringLiteral("D"), command), QStringLiteral("showing the desktop")},
        {HotkeyCombination(QStringLiteral("W"), command), QStringLiteral("the overview of all windows")},
        {HotkeyCombination(QStringLiteral("L"), command), QStringLiteral("locking the screen")},
        {HotkeyCombination(QStringLiteral("L"), control | option), QStringLiteral("locking the screen")},
        {HotkeyCombination(QStringLiteral("T"), control | option), QStringLiteral("opening a terminal")},
        {HotkeyCombination(QStringLiteral("Escape"), control | option),
         QStringLiteral("ending a program that no longer answers")},
        {HotkeyCombination(QStringLiteral("Left"), control | option), QStringLiteral("switching workspaces")},
        {HotkeyCombination(QStringLiteral("Right"), control | option), QStringLiteral("switching workspaces")},
    };
    return table;
}

// The order matters: suggestions are taken from the front, so earlier entries are offered first.
// None of the five chords is in the reserved table, and each holds more than Shift, so the
// modifier and system checks do not drop them.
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
    // Shift does not count here: Shift+D is refused just like a bare D, while Control+D or
    // Shift+Control+D goes on to the next check.
    if (!combination.modifiers().containsAny(ModifierFlags::controlOptionCommand))
        return HotkeyRejection::needsModifier();
    if (!HotkeyKeyNames::keyCode(combination.key()))
        return HotkeyRejection::keyNotSupported(combination.key());
    const auto &reserved = systemReserved();
    // One search gives both the answer and the stored use, which goes into the rejection so that
    // the message can name it.
    if (const auto it = reserved.constFind(combination); it != reserved.constEnd())
        return HotkeyRejection::reservedBySystem(*it);
    // Reached only when the system table has no entry, so a chord found in both tables is reported
    // as reserved by the system.
    if (const auto it = takenBy.constFind(combination); it != takenBy.constEnd())
        return HotkeyRejection::usedByOurOwn(*it);
    return std::nullopt;
}

QList<HotkeyCombination> suggestions(const HotkeyCombination &replacing,
                                     const QHash<HotkeyCombination, QString> &takenBy, int limit)
{
    QList<HotkeyCombination> result;
    // A negative limit is treated like 0. The size check in the loop would also stop at once, but
    // this returns before the candidates are touched.
    if (limit <= 0)
        return result;
    for (const auto &candidate : measuredToArrive()) {
        if (result.size() >= limit)
            break;
        // The replaced chord needs its own test because the caller leaves the edited shortcut out
        // of `takenBy`, so `rejection` alone could accept it and offer the user the chord being
        // replaced.
        if (candidate == replacing || rejection(candidate, takenBy))
            continue;
        result.append(candidate);
    }
    return result;
}

std::optional<QString> suggestionLine(const HotkeyCombination &replacing,
                                      const QHash<HotkeyCombination, QString> &takenBy)
{
    // With ⌃⌥D taken and ⇧⌘D being replaced, this gives ⌃⌥⌘D, ⇧⌘J and ⌥⌘Y, provided their keys are
    // supported.
    const auto list = suggestions(replacing, takenBy, 3);
    if (list.isEmpty())
        return std::nullopt;
    QStringList shown;
    for (const auto &c : list)
        shown << c.displayString();
    return QStringLiteral("Try ") + shown.join(QStringLiteral(", "));
}

} // namespace ferrick::core::HotkeyValidator
