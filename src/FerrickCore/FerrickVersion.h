#pragma once

#include <QString>

namespace ferrick::core {

/// The compiled-in version. `marketing` is shown when the bundle carries no
/// usable short version.
namespace FerrickVersion {

inline const QString marketing = QStringLiteral("0.23.0");
inline constexpr int build = 25;
inline const QString codeName = QStringLiteral("Mixer");

} // namespace FerrickVersion

} // namespace ferrick::core
