/*
 * Blanks glance lines by module. The state arrives by value, so the edits stay out of the caller's
 * object. Notes, Clipboard, Shelf and Previews have no branch here, so switching them off changes
 * nothing.
 */
#include "FerrickHub/GlanceModuleFilter.h"

namespace ferrick::hub {

core::GlanceState GlanceModuleFilter::filtered(core::GlanceState state, const HubModuleSet &off)
{
    const auto isOff = [&](HubModule module) { return off.count(module) != 0; };
    if (isOff(HubModule::Dictation)) {
        // One module may own several lines, and both go together.
        state.recordingLine.reset();
        state.fileTranscriptionLine.reset();
    }
    if (isOff(HubModule::Focus)) {
        state.meetingLine.reset();
        state.pomodoroLine.reset();
    }
    if (isOff(HubModule::Media)) {
        state.mediaLine.reset();
        state.mediaSetAt.reset();
    }
    if (isOff(HubModule::Keyboard)) {
        state.layoutLine.reset();
        state.layoutSetAt.reset();
    }
    if (isOff(HubModule::Audio)) {
        state.audioLine.reset();
        state.audioSetAt.reset();
    }
    return state;
}

} // namespace ferrick::hub
