#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

namespace ferrick::hub {

/// A running application: its process and when that process started, so a
/// later process that gets the same pid is not taken for it.
struct AppIdentity {
    qint64 pid = -1;
    /// The kernel's start time of the process; none when it could not be read.
    std::optional<quint64> startTime;

    friend bool operator==(const AppIdentity &, const AppIdentity &) = default;
    friend auto operator<=>(const AppIdentity &, const AppIdentity &) = default;
};

} // namespace ferrick::hub
