#pragma once

#include <QString>

#include <optional>

namespace ferrick::core {

/// The glance lines the features report. The first four are persistent (shown
/// while set, cleared by their feature); the last three are transient, each
/// paired with when it was set (seconds since 1970).
struct GlanceState {
    std::optional<QString> recordingLine;
    std::optional<QString> fileTranscriptionLine;
    std::optional<QString> meetingLine;
    std::optional<QString> pomodoroLine;
    std::optional<QString> mediaLine;
    std::optional<double> mediaSetAt;
    std::optional<QString> layoutLine;
    std::optional<double> layoutSetAt;
    std::optional<QString> audioLine;
    std::optional<double> audioSetAt;
    /// The hub panel is open.
    bool isExpanded = false;

    friend bool operator==(const GlanceState &, const GlanceState &) = default;
};

} // namespace ferrick::core
