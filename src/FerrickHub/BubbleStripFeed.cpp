/*
 * Turns one snapshot of the inputs into what the strip shows: `running` names the modules that are
 * busy, and `readings` gives each module it lists a ring fraction, a short text, a tint and a
 * spoken sentence. Nothing is kept between calls, so the caller has to ask again as time passes.
 * `clock` and `spoken` both cut to whole seconds through `wholeSeconds`, so the shown and the
 * spoken time agree, while `minutes` rounds.
 */
#include "FerrickHub/BubbleStripFeed.h"

#include <algorithm>
#include <cmath>

namespace ferrick::hub {

namespace {

using namespace BubbleStripFeed;

// Larger values are shown as this many seconds (99 999:59), far beyond any
// timer or track, so converting to an integer is always defined.
constexpr double maxShownSeconds = 99999.0 * 60 + 59;

/// Whole seconds of `seconds`: non-finite and negative values give 0, huge ones the cap.
qint64 wholeSeconds(double seconds)
{
    // Infinity gives 0 here, not the cap.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // The cast drops the fraction, so 59.9 is 59; the cap has to come before it, since casting a
    // double too large for the integer is undefined.
    return qint64(std::min(seconds, maxShownSeconds));
}

/// `part / whole` as a ring fraction: 0 when either is not finite or the whole is not positive.
double fraction(double part, double whole)
{
    if (!std::isfinite(part) || !std::isfinite(whole) || whole <= 0)
        return 0;
    return std::clamp(part / whole, 0.0, 1.0);
}

QString plural(qint64 n, const char *unit)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? QString() : QStringLiteral("s"));
}

StripReading focusReading(const Inputs &inputs)
{
    // The length shown when there is no pomodoro at all: "25:00".
    double length = 1500;
    bool work = true;
    if (inputs.pomodoro) {
        const Pomodoro &p = *inputs.pomodoro;
        work = p.segment == PomodoroSegment::Work;
        // A rest takes its length from the cycle; without a cycle the work duration stands in.
        // Every segment other than work and the short rest uses the long rest's length.
        if (work || !p.cycle)
            length = p.workDuration;
        else
            length = p.segment == PomodoroSegment::ShortRest ? p.cycle->shortRestSeconds : p.cycle->longRestSeconds;
    }
    const PomodoroPhase phase = inputs.pomodoro ? inputs.pomodoro->phase : PomodoroPhase::Idle;
    // In any other phase the text is the full length of the session and the ring is empty,
    // whatever `pomodoroRemaining` holds.
    if (phase != PomodoroPhase::Running && phase != PomodoroPhase::Paused)
        return {0, clock(length), StripTint::Text, QStringLiteral("Focus, a session of ") + minutes(length)};
    const double remaining = inputs.pomodoroRemaining;
    const QString label = work ? QStringLiteral("Focus") : QStringLiteral("Break");
    const QString paused = phase == PomodoroPhase::Paused ? QStringLiteral("paused, ") : QString();
    // The ring shows what is left, so it empties: 300 of 1500 seconds gives 0.2, "5:00" and
    // "Focus, 5 minutes 0 seconds left".
    return {fraction(remaining, length), clock(remaining), StripTint::Accent,
            label + QStringLiteral(", ") + paused + spoken(remaining) + QStringLiteral(" left")};
}

StripReading mediaReading(const Inputs &inputs)
{
    if (!inputs.media || !inputs.media->isPlaying)
        return {0, QStringLiteral("Media"), StripTint::Text, QStringLiteral("Media, nothing is playing")};
    const Media &m = *inputs.media;
    QString spokenText = QStringLiteral("Media, playing ") + m.title;
    if (!m.artist.isEmpty())
        spokenText += QStringLiteral(", ") + m.artist;
    // Here the ring fills with the time played, the reverse of the focus ring. A duration of 0
    // keeps it empty while the clock still shows the elapsed time.
    return {fraction(m.elapsed, m.duration), clock(m.elapsed), StripTint::Text, spokenText};
}

StripReading dictationReading(DictationStatus status)
{
    // Recording and transcribing show a full ring, as the status carries no progress to measure. A
    // failed dictation reads the same as an idle one.
    switch (status) {
    case DictationStatus::Recording:
        return {1, QStringLiteral("REC"), StripTint::Danger, QStringLiteral("Dictation, recording")};
    case DictationStatus::Transcribing:
        return {1, QStringLiteral("…"), StripTint::Danger, QStringLiteral("Dictation, transcribing")};
    case DictationStatus::Idle:
    case DictationStatus::Failed:
        break;
    }
    return {0, QStringLiteral("Voice"), StripTint::Text, QStringLiteral("Dictation")};
}

} // namespace

// A paused pomodoro still counts as running, paused media does not. The set is ordered by the
// enum's values, not by the order of the inserts.
std::set<StripModule> BubbleStripFeed::running(const Inputs &inputs)
{
    std::set<StripModule> result;
    if (inputs.dictation == DictationStatus::Recording || inputs.dictation == DictationStatus::Transcribing)
        result.insert(StripModule::Dictation);
    if (inputs.pomodoro
        && (inputs.pomodoro->phase == PomodoroPhase::Running || inputs.pomodoro->phase == PomodoroPhase::Paused))
        result.insert(StripModule::Focus);
    if (inputs.media && inputs.media->isPlaying)
        result.insert(StripModule::Media);
    return result;
}

std::map<StripModule, StripReading> BubbleStripFeed::readings(const Inputs &inputs)
{
    // Idle modules have an entry too, so a lookup of these five succeeds whatever the inputs are.
    // The clipboard and system readings are constant.
    return {
        {StripModule::Dictation, dictationReading(inputs.dictation)},
        {StripModule::Focus, focusReading(inputs)},
        {StripModule::Media, mediaReading(inputs)},
        {StripModule::Clipboard, {0, QStringLiteral("Clips"), StripTint::Text, QStringLiteral("Clipboard")}},
        {StripModule::System, {0, QStringLiteral("System"), StripTint::Text, QStringLiteral("System")}},
    };
}

QString BubbleStripFeed::clock(double seconds)
{
    const qint64 n = wholeSeconds(seconds);
    // Only the seconds are padded, and minutes do not roll over into hours: 65 gives "1:05" and
    // 3725 gives "62:05".
    return QStringLiteral("%1:%2").arg(n / 60).arg(n % 60, 2, 10, QLatin1Char('0'));
}

QString BubbleStripFeed::spoken(double seconds)
{
    const qint64 n = wholeSeconds(seconds);
    if (n < 60)
        return plural(n, "second");
    // From one minute on the seconds are spoken even when they are 0: 60 gives "1 minute 0
    // seconds".
    return plural(n / 60, "minute") + QLatin1Char(' ') + plural(n % 60, "second");
}

QString BubbleStripFeed::minutes(double seconds)
{
    const double value = std::isfinite(seconds) ? std::clamp(seconds, -maxShownSeconds, maxShownSeconds) : 0;
    // Rounds to the nearest minute: 89 seconds give "1 minute", 90 give "2 minutes". The clamp
    // above keeps the cast within range.
    return plural(qint64(std::round(value / 60)), "minute");
}

} // namespace ferrick::hub
