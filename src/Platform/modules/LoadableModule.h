#pragma once

#include <QString>

#include <variant>

/// Code that pulls in large libraries (the media decoders) lives in modules of
/// its own, loaded on first use: a program linked against them would load and
/// relocate every one of them, and their own dependencies, before main() runs.
namespace ferrick::platform::LoadableModule {

/// The folder of the program's modules: "modules" beside the program in its
/// bundle, or in the build folder's bundle when the running program has none
/// (the unit tests).
QString folder();

/// Tests only: look for modules in `folder` from now on (a missing module's
/// failure path); an empty one restores the usual folder. Modules already
/// loaded stay loaded under their own path.
void setFolderForTesting(const QString &folder);

/// The address of the entry `symbol` of the module file `fileName` in
/// folder(), which is loaded on first use and stays loaded; or why it could
/// not be loaded. Safe on any thread.
std::variant<void *, QString> entry(const QString &fileName, const char *symbol);

} // namespace ferrick::platform::LoadableModule
