#pragma once

#include <QString>

#include <optional>

namespace ferrick::clipboard {

/// The application in front: its bundle identifier (desktop-entry id) and name.
struct FrontmostApplication {
    std::optional<QString> bundleID;
    std::optional<QString> name;
    friend bool operator==(const FrontmostApplication &, const FrontmostApplication &) = default;
};

} // namespace ferrick::clipboard
