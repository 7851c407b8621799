#pragma once

#include "FerrickUpdate/DistributionChannel.h"

#include <QString>

#include <optional>

namespace ferrick::update {

/// The rules of update checks, free of any engine.
namespace UpdatePolicy {

/// The least time between two background checks: one day.
inline constexpr double defaultBackgroundCheckInterval = 86400;

/// True exactly for `Direct`.
bool automaticChecksAllowed(DistributionChannel channel);

/// Whether a background check is due: never unless the channel is `Direct` and
/// the person left automatic checks on; always without a last check; otherwise
/// when at least `minInterval` seconds passed since it. A last check in the
/// future (the clock was set back) counts as due, so checks never stop.
bool shouldAutoCheck(DistributionChannel channel, bool userEnabled, std::optional<double> lastCheck, double now,
                     double minInterval);

/// `Unknown` for an empty path, `Direct` otherwise.
DistributionChannel distributionChannel(const QString &bundlePath);

/// Whether an update-signature public key is usable: present, not empty, not
/// the placeholder "REPLACE_WITH_SUPublicEDKey", and strict Base64 (no
/// whitespace) of exactly 32 bytes.
bool isUsableEdDSAPublicKey(const std::optional<QString> &key);

} // namespace UpdatePolicy

} // namespace ferrick::update
