/*
 * Folds a state set into one number, refusing an argument of any other signature before reading
 * it.
 */
#include "Platform/dbus/AtspiStateSet.h"

#include <QDBusArgument>

namespace ferrick::platform {

std::optional<quint64> atspiStateBits(const QDBusArgument &list)
{
    if (list.currentSignature() != QStringLiteral("au"))
        return std::nullopt;
    quint64 bits = 0;
    int word = 0;
    list.beginArray();
    while (!list.atEnd()) {
        uint part = 0;
        list >> part;
        // Further words are read to advance the list but dropped, since shifting 64 bits by 64 is
        // undefined. Words 1 and 2 give 0x200000001.
        if (word < 2)
            bits |= quint64(part) << (32 * word);
        ++word;
    }
    list.endArray();
    return bits;
}

} // namespace ferrick::platform
