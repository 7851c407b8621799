/*
 * Translates between virtual key codes and display names, with one constant array as the source
 * for both directions. The first lookup builds two hashes from it, one by code and one by
 * upper-cased name, and later lookups only read them.
 */
#include "FerrickCore/HotkeyKeyNames.h"

#include <QHash>

#include <utility>

namespace ferrick::core::HotkeyKeyNames {

namespace {

struct KeyName {
    quint16 code;
    const char16_t *name;
};

// Codes must be unique, and so must names once upper-cased: a later duplicate would replace the
// earlier entry in its hash.
constexpr KeyName keyTable[] = {
    {0, u"A"}, {11, u"B"}, {8, u"C"}, {2, u"D"}, {14, u"E"}, {3, u"F"}, {5, u"G"},
    {4, u"H"}, {34, u"I"}, {38, u"J"}, {40, u"K"}, {37, u"L"}, {46, u"M"},
    {45, u"N"}, {31, u"O"}, {35, u"P"}, {12, u"Q"}, {15, u"R"}, {1, u"S"}, {17, u"T"},
    {32, u"U"}, {9, u"V"}, {13, u"W"}, {7, u"X"}, {16, u"Y"}, {6, u"Z"},
    {18, u"1"}, {19, u"2"}, {20, u"3"}, {21, u"4"}, {23, u"5"},
    {22, u"6"}, {26, u"7"}, {28, u"8"}, {25, u"9"}, {29, u"0"},
    {49, u"Space"}, {48, u"Tab"}, {36, u"Return"}, {51, u"Delete"}, {53, u"Escape"},
    {123, u"Left"}, {124, u"Right"}, {125, u"Down"}, {126, u"Up"},
};

struct Tables {
    QHash<quint16, QString> names;
    QHash<QString, quint16> codes;
};

const Tables &tables()
{
    // A function-local static is initialised once, thread-safely.
    static const Tables built = [] {
        Tables t;
        for (const auto &entry : keyTable) {
            const QString name = QString::fromUtf16(entry.name);
            t.names.insert(entry.code, name);
            // Must be folded the same way as the argument of keyCode(), or "Space" would never be
            // found.
            t.codes.insert(name.toUpper(), entry.code);
        }
        return t;
    }();
    return built;
}

} // namespace

QString name(quint16 keyCode)
{
    const auto &names = tables().names;
    const auto it = names.constFind(keyCode);
    if (it != names.constEnd())
        return *it;
    // This text does not convert back: 122 gives "Key 122", for which keyCode() returns nothing.
    return QStringLiteral("Key %1").arg(keyCode);
}

std::optional<quint16> keyCode(const QString &name)
{
    const auto &codes = tables().codes;
    const auto it = codes.constFind(name.toUpper());
    if (it == codes.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace ferrick::core::HotkeyKeyNames
