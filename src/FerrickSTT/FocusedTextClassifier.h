#pragma once

#include "FerrickSTT/FocusedTextTarget.h"

#include <QStringList>

namespace ferrick::stt {

/// Judges from a focused element's role and attribute names whether it takes
/// typed text. Role and attribute names are the accessibility vocabulary the
/// probe reports ("AXTextField", "AXSelectedTextRange" …), compared exactly.
namespace FocusedTextClassifier {

/// "AXTextField", "AXTextArea", "AXComboBox".
const QStringList &writableRoles();
/// "AXButton", "AXCheckBox", "AXRadioButton", "AXMenuItem", "AXSlider", "AXImage", "AXOutline".
const QStringList &unwritableRoles();
/// "AXSelectedTextRange", "AXNumberOfCharacters", "AXSelectedText", "AXInsertionPointLineNumber".
const QStringList &textBearingAttributes();

/// True when at least one name is a text-bearing attribute.
bool bearsText(const QStringList &attributes);

/// First match wins: a settable value or a text attribute makes the element
/// writable whatever its role; then the writable roles; then the unwritable
/// ones; anything else is unknown.
FocusedTextTarget classify(const QString &role, bool valueIsSettable, bool bearsText);

} // namespace FocusedTextClassifier

} // namespace ferrick::stt
