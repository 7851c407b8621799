/*
 * Walks the candidate lines in a fixed order and returns at the first that qualifies, so a
 * transient line shows only when the persistent ones are unset and the hub is collapsed.
 */
#include "FerrickCore/GlancePolicy.h"

namespace ferrick::core {

namespace {

bool isFresh(const std::optional<QString> &line, std::optional<double> setAt, double ttl, double now)
{
    if (!line || !setAt)
        return false;
    const double age = now - *setAt;
    // With a TTL of 1.5 and a line set at 100, 101.25 is fresh and 101.5 is not. A time set in the
    // future gives a negative age and counts as stale.
    return age >= 0 && age < ttl;
}

} // namespace

GlanceDecision GlancePolicy::decide(const GlanceState &state, double now) const
{
    for (const auto *persistent :
         {&state.recordingLine, &state.fileTranscriptionLine, &state.meetingLine, &state.pomodoroLine}) {
        if (*persistent)
            return GlanceDecision::show(**persistent);
    }
    if (state.isExpanded)
        return GlanceDecision::clear();
    if (isFresh(state.layoutLine, state.layoutSetAt, layoutTTL, now))
        return GlanceDecision::show(*state.layoutLine);
    if (isFresh(state.audioLine, state.audioSetAt, audioTTL, now))
        return GlanceDecision::show(*state.audioLine);
    if (isFresh(state.mediaLine, state.mediaSetAt, mediaTTL, now))
        return GlanceDecision::show(*state.mediaLine);
    return GlanceDecision::clear();
}

bool GlancePolicy::isAmbient(const GlanceState &state, double now) const
{
    if (!state.meetingLine)
        return false;
    // Going through decide() makes this false while a recording or file transcription line with
    // different text outranks the meeting.
    return decide(state, now).text == state.meetingLine;
}

} // namespace ferrick::core
