#pragma once

#include "FerrickDesign/StyleTokens.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ferrick::design {

/// The shipped typefaces: finding their folder, registering them for this
/// process (never installed for the user) and telling whether a family is usable.
namespace DSFontRegistry {

/// One registered face as read from its file.
struct Face {
    QString file;           ///< file name
    QString postScriptName; ///< name ID 6 of the face's name table
    QString family;         ///< the family Qt registered it under
    int weight = 400;       ///< OS/2 weight class, 100…900
};

struct Registration {
    QStringList postScriptNames; ///< every face registered, in file order
    std::vector<Face> faces;
};

/// The Fonts folder: under the application folder at "Contents/MacOS/…",
/// "Contents/Resources/…" and "…" (Ferrick_FerrickDesign.bundle/Fonts), first
/// that exists; else the design resource folder's "Fonts"; else none.
std::optional<QString> fontsDirectory();
/// The same search from an explicit application folder; `resourceBundle` is
/// the design resource folder found by the module's own lookup, if any.
std::optional<QString> fontsDirectory(const QString &mainBundlePath, const std::optional<QString> &resourceBundle);

/// Registers every "*.ttf" (any letter case) of `directory`, sorted by file
/// name. A file that fails is logged and skipped; no folder logs one error
/// and registers nothing. Repeatable; registerBundled() calls it once.
Registration registerFonts(const std::optional<QString> &directory);
/// The registration of the bundled faces, done on the first call only.
const Registration &registerBundled();

/// The family name Qt knows the shipped face by; empty when unavailable.
/// `system`/`systemMono` give an empty string (use the system font).
QString qtFamily(DSFontFamily family);
/// `system` and `systemMono` always; others when a member of the family is
/// registered (or installed on the system).
bool isAvailable(DSFontFamily family);
/// The registered face of that PostScript name, if any.
std::optional<Face> face(const QString &postScriptName);
/// Whether the family's regular face at 13 points has a glyph for every code point of `character`.
bool covers(DSFontFamily family, const QString &character);

/// The PostScript name (name ID 6) and OS/2 weight of a TrueType/OpenType file; none when unreadable.
std::optional<std::pair<QString, int>> readFaceNames(const QString &path);

} // namespace DSFontRegistry
} // namespace ferrick::design
