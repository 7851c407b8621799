#pragma once

#include <QString>

#include <map>
#include <optional>
#include <set>

namespace ferrick::hub {

/// The cells of the bubble's strip.
enum class StripModule { Dictation, Focus, Media, Clipboard, System };

/// The tint of a strip cell's ring and caption.
enum class StripTint { Text, Accent, Warning, Danger };

/// What one strip cell shows: a ring filled to `progress` (0…1), a short
/// caption, a tint and the text read to assistive technologies.
struct StripReading {
    double progress = 0;
    QString caption;
    StripTint tint = StripTint::Text;
    QString spoken;
    friend bool operator==(const StripReading &, const StripReading &) = default;
};

/// Turns a snapshot of the application's state into the strip's readings and
/// the set of modules doing something now. Pure: no state between calls.
/// Durations that are not finite count as 0, and every number is clamped
/// before it becomes an integer or a ring fraction.
namespace BubbleStripFeed {

enum class DictationStatus { Idle, Recording, Transcribing, Failed };
enum class PomodoroPhase { Idle, Running, Paused, Completed, Stopped };
enum class PomodoroSegment { Work, ShortRest, LongRest };

struct PomodoroCycle {
    double shortRestSeconds = 300;
    double longRestSeconds = 900;
};

struct Pomodoro {
    PomodoroPhase phase = PomodoroPhase::Idle;
    PomodoroSegment segment = PomodoroSegment::Work;
    double workDuration = 1500;
    /// None: a rest segment lasts as long as the work segment.
    std::optional<PomodoroCycle> cycle;
};

struct Media {
    bool isPlaying = false;
    /// Seconds played as of the snapshot's moment.
    double elapsed = 0;
    double duration = 0;
    QString title;
    QString artist;
};

struct Inputs {
    DictationStatus dictation = DictationStatus::Idle;
    std::optional<Pomodoro> pomodoro;
    double pomodoroRemaining = 0;
    std::optional<Media> media;
};

/// Dictation while recording or transcribing, focus while its timer runs or
/// is paused, media while playing; clipboard and system never.
std::set<StripModule> running(const Inputs &inputs);
/// A reading for each of the five cells.
std::map<StripModule, StripReading> readings(const Inputs &inputs);

/// "m:ss" of the whole seconds (minutes not capped); "0:00" for a value
/// that is not a positive finite number.
QString clock(double seconds);
/// "1 minute 1 second", "2 minutes 0 seconds", "1 second"; not finite or negative counts as 0.
QString spoken(double seconds);
/// The seconds in whole minutes, rounded half away from zero: "25 minutes", "1 minute".
QString minutes(double seconds);

} // namespace BubbleStripFeed

} // namespace ferrick::hub
