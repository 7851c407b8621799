#pragma once

#include "FerrickCore/LoginItemState.h"

#include <QString>

namespace ferrick::core {

/// The rules and texts of the launch-at-login switch.
namespace LoginItemPolicy {

/// On for Enabled and RequiresApproval.
bool switchIsOn(LoginItemState state);
/// Always usable.
bool switchIsEnabled(LoginItemState state);
/// The caption under the switch; a failed last registration overrides the state's text.
QString description(LoginItemState state, const QString &appName, bool registrationFailed,
                    bool isBundleInApplications);
/// Whether a button that opens the login-items settings is offered.
bool offersOpenLoginItems(LoginItemState state, bool registrationFailed, bool isBundleInApplications);
/// The program runs from an application folder ("….app", case-sensitive), the
/// only place an autostart entry can start it from.
bool isBundleInApplications(const QString &bundlePath);

} // namespace LoginItemPolicy

} // namespace ferrick::core
