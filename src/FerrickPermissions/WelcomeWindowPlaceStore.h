#pragma once

#include "FerrickCoreTypes/Geometry.h"

#include <QString>

#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::permissions {

/// Where the person put the welcome window, kept across launches as an array
/// of exactly two numbers (x, then y, of the window's top-left point).
class WelcomeWindowPlaceStore final
{
public:
    static inline const QString key = QStringLiteral("welcome.window.personsPlace");

    explicit WelcomeWindowPlaceStore(platform::DefaultsStore &defaults)
        : m_defaults(defaults)
    {
    }

    /// The stored place: only two finite numbers (no Booleans) make one; any
    /// other value reads as none.
    std::optional<core::Point> place() const;
    /// Stores the two numbers; none removes the key.
    void setPlace(std::optional<core::Point> place);

private:
    platform::DefaultsStore &m_defaults;
};

} // namespace ferrick::permissions
