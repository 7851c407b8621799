/*
 * Sorts a focused element into writable, not writable or unknown through exact, case-sensitive
 * lookups in fixed name lists. bearsText reduces the element's attribute names to one flag, and
 * classify weighs such a flag together with the role; neither function calls the other. The lists
 * are function-local statics, built on first use and handed out by reference afterwards.
 */
#include "FerrickSTT/FocusedTextClassifier.h"

namespace ferrick::stt::FocusedTextClassifier {

const QStringList &writableRoles()
{
    static const QStringList roles{QStringLiteral("AXTextField"), QStringLiteral("AXTextArea"),
                                   QStringLiteral("AXComboBox")};
    return roles;
}

const QStringList &unwritableRoles()
{
    static const QStringList roles{QStringLiteral("AXButton"),   QStringLiteral("AXCheckBox"),
                                   QStringLiteral("AXRadioButton"), QStringLiteral("AXMenuItem"),
                                   QStringLiteral("AXSlider"),   QStringLiteral("AXImage"),
                                   QStringLiteral("AXOutline")};
    return roles;
}

const QStringList &textBearingAttributes()
{
    static const QStringList attributes{QStringLiteral("AXSelectedTextRange"), QStringLiteral("AXNumberOfCharacters"),
                                        QStringLiteral("AXSelectedText"),
                                        QStringLiteral("AXInsertionPointLineNumber")};
    return attributes;
}

bool bearsText(const QStringList &attributes)
{
    for (const QString &name : attributes) {
        if (textBearingAttributes().contains(name, Qt::CaseSensitive))
            return true;
    }
    return false;
}

FocusedTextTarget classify(const QString &role, bool valueIsSettable, bool bearsText)
{
    // Tested before the role lists, so evidence of text overrules the role: "AXImage" with a
    // settable value gives Writable, not NotWritable.
    if (valueIsSettable || bearsText)
        return FocusedTextTarget::Writable;
    if (writableRoles().contains(role, Qt::CaseSensitive))
        return FocusedTextTarget::Writable;
    if (unwritableRoles().contains(role, Qt::CaseSensitive))
        return FocusedTextTarget::NotWritable;
    // An empty or unlisted role, "axbutton" in lower case included, ends here.
    return FocusedTextTarget::Unknown;
}

} // namespace ferrick::stt::FocusedTextClassifier
