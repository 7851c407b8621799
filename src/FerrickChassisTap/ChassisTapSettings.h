#pragma once

#include "FerrickCore/Observable.h"

#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::chassistap {

/// Whether knocks on the casing are watched, kept under
/// "ferrick.chassistap.isEnabled" (a Boolean; anything else reads as off).
/// Off until the person turns it on. Main thread.
class ChassisTapSettings
{
public:
    static constexpr bool defaultIsEnabled = false;
    static QString key() { return QStringLiteral("ferrick.chassistap.isEnabled"); }

    explicit ChassisTapSettings(platform::DefaultsStore &defaults);
    ChassisTapSettings(const ChassisTapSettings &) = delete;
    ChassisTapSettings &operator=(const ChassisTapSettings &) = delete;

    core::Observable<bool> isEnabled{defaultIsEnabled};
    /// Called after every setEnabled, changed or not. One at a time.
    std::function<void()> onChanged;

    /// Stores the choice (also when unchanged), then calls onChanged.
    void setEnabled(bool value);

private:
    platform::DefaultsStore &m_defaults;
};

} // namespace ferrick::chassistap
