#pragma once

#include <QString>

#include <optional>

namespace ferrick::design {

/// Module-level facts of the design module.
namespace FerrickDesign {

inline constexpr const char *specVersion = "DS-Glance-v1";
inline constexpr const char *bundleName = "Ferrick_FerrickDesign.bundle";

/// The design resource folder: "Ferrick_FerrickDesign.bundle" directly inside
/// the application folder, else at its location in the build output. Found
/// once per process. None when it is in neither place: the error is logged
/// once and callers carry on without the resources (styles then draw in the
/// system font) — a missing folder never ends the program.
std::optional<QString> resourceBundlePath();

/// The same search from an explicit application folder and build location, uncached.
std::optional<QString> findResourceBundle(const QString &mainBundlePath, const QString &buildLocation);

} // namespace FerrickDesign
} // namespace ferrick::design
