#pragma once

#include <QString>

#include <optional>

namespace ferrick::platform {
class ApplicationBundle;
}

namespace ferrick::core {

/// The build gate of the test-control channels. A channel is created only when
/// this gate is open for the main bundle and its feature's arming key is set.
namespace TestChannelPolicy {

/// The Info.plist key that enables test-control channels in a build.
inline const QString infoKey = QStringLiteral("ODTestChannels");

/// True exactly for the string "YES" (case-sensitive, no trimming).
bool allowed(const std::optional<QString> &flag);

/// The bundle's Info.plist value under `infoKey` is the string "YES"; a missing
/// key, a boolean, a number or "yes" keep the gate closed.
bool allowedInThisBuild(const platform::ApplicationBundle &bundle);

} // namespace TestChannelPolicy

} // namespace ferrick::core
