/*
 * Builds the dictation preferences and the shortcut on one shared defaults store, leaving both
 * seams unfilled.
 */
#include "FerrickApp/dictation/DictationSettingsFeature.h"

namespace ferrick::app {

DictationSettingsFeature::DictationSettingsFeature(platform::DefaultsStore &defaults)
    : settings(defaults)
    , hotkey(defaults)
{
}

DictationSettingsFeature::~DictationSettingsFeature() = default;

} // namespace ferrick::app
