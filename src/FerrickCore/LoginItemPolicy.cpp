/*
 * Works out what the launch-at-login switch shows from the registration state, the outcome of the
 * last attempt and where the program runs from, with the caption and the button choosing their
 * case in the same order.
 */
#include "FerrickCore/LoginItemPolicy.h"

namespace ferrick::core::LoginItemPolicy {

bool switchIsOn(LoginItemState state)
{
    return state == LoginItemState::Enabled || state == LoginItemState::RequiresApproval;
}

bool switchIsEnabled(LoginItemState)
{
    return true;
}

QString description(LoginItemState state, const QString &appName, bool registrationFailed,
                    bool isBundleInApplications)
{
    if (registrationFailed) {
        if (isBundleInApplications)
            return QStringLiteral("Couldn't turn on launch at login. Try again or open Login Items.");
        return QStringLiteral("Launch at login needs ") + appName + QStringLiteral(" to run from its application folder.");
    }
    switch (state) {
    case LoginItemState::Enabled:
        return appName + QStringLiteral(" starts in the background when you log in.");
    case LoginItemState::RequiresApproval:
        return QStringLiteral("The system registered ") + appName
            + QStringLiteral(" as a login item and is waiting for you to allow it under Login Items.");
    case LoginItemState::NotRegistered:
    case LoginItemState::NotFound:
        break;
    }
    return QStringLiteral("Start ") + appName + QStringLiteral(" in the background when you log in.");
}

bool offersOpenLoginItems(LoginItemState state, bool registrationFailed, bool isBundleInApplications)
{
    // A failure is judged before the state, as in description: the button appears beside the
    // caption that names Login Items, and not beside the one that asks for the application folder.
    if (registrationFailed)
        return isBundleInApplications;
    return state == LoginItemState::RequiresApproval;
}

// The length test refuses a bare ".app"; "/opt/F.app" passes, "/opt/F.app/" does not.
bool isBundleInApplications(const QString &bundlePath)
{
    // The autostart entry starts the application folder's opener, so only a
    // run from an application folder can be started at login.
    return bundlePath.endsWith(QStringLiteral(".app")) && bundlePath.size() > 4;
}

} // namespace ferrick::core::LoginItemPolicy
