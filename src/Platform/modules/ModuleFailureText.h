#pragma once

#include <QString>

/// What a feature tells a person when one of the program's modules cannot be
/// loaded. The loader's own reason (a path and the dynamic linker's words) is
/// for the log: it names no feature, and a path is one long word that no line
/// of a page can wrap.
namespace ferrick::platform::ModuleFailureText {

/// "is missing from this installation" when the module file `fileName` is not
/// in the module folder, else "could not be loaded" (it is there, but it or a
/// library it needs is broken). Safe on any thread.
QString state(const QString &fileName);

} // namespace ferrick::platform::ModuleFailureText
