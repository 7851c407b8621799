#pragma once

#include "FerrickCore/LoginItemState.h"

#include <QString>

#include <stdexcept>

namespace ferrick::core {

/// The launch-at-login registration could not be changed; what() says why.
class LoginItemError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The launch-at-login control the General settings page drives.
class LoginItemControlling
{
public:
    virtual ~LoginItemControlling() = default;

    virtual core::LoginItemState state() const = 0;
    /// The application folder that would start at login.
    virtual QString bundlePath() const = 0;
    /// Registers (true) or unregisters (false) launch at login. Throws
    /// LoginItemError when it cannot.
    virtual void setEnabled(bool enabled) = 0;
    /// Shows where the desktop keeps its login items.
    virtual void openLoginItemsSettings() = 0;
};

} // namespace ferrick::core
