#pragma once

namespace ferrick::core {

/// The launch-at-login registration as the platform reports it.
enum class LoginItemState {
    Enabled,
    NotRegistered,
    RequiresApproval, ///< registered, waiting for the user to allow it
    NotFound,
};

} // namespace ferrick::core
