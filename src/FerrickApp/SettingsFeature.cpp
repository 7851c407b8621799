/*
 * Defines the constructor and destructor where the types held by the unique_ptr members are
 * complete.
 */
#include "FerrickApp/SettingsFeature.h"

#include "FerrickApp/LoginItemControlling.h"
#include "Platform/ChordOwnershipProbe.h"
#include "Platform/ShortcutKeyCapture.h"

namespace ferrick::app {

SettingsFeature::SettingsFeature() = default;
SettingsFeature::~SettingsFeature() = default;

} // namespace ferrick::app
