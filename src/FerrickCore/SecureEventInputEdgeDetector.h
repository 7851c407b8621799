#pragma once

#include <QString>

#include <optional>

namespace ferrick::core {

/// Reports only the moment Secure Input turns on, so that a periodic poll shows
/// its notice once per episode.
struct SecureEventInputEdgeDetector {
    bool wasEnabled = false;

    /// True exactly when `isEnabled` is true and the previous reading was not.
    bool fired(bool isEnabled);

    /// On the rising edge, the broad notice for this moment (naming
    /// `frontmostAppName` when known); nothing otherwise.
    std::optional<QString> poll(bool isEnabled, const std::optional<QString> &frontmostAppName);
};

} // namespace ferrick::core
