/*
 * Turns a focus verdict into fixed text; Unknown leaves the switch and shares the last return with
 * any value outside the enumeration.
 */
#include "FerrickSTT/FocusedTextTarget.h"

namespace ferrick::stt {

QString description(FocusedTextTarget target)
{
    switch (target) {
    case FocusedTextTarget::Writable:
        return QStringLiteral("writable");
    case FocusedTextTarget::NotWritable:
        return QStringLiteral("notWritable");
    case FocusedTextTarget::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace ferrick::stt
