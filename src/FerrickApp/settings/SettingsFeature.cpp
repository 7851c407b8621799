#include "FerrickApp/settings/SettingsFeature.h"

#include "FerrickCore/LoginItemControlling.h"
#include "Platform/ChordOwnershipProbe.h"
#include "Platform/ShortcutKeyCapture.h"

namespace ferrick::app {

SettingsFeature::SettingsFeature() = default;
SettingsFeature::~SettingsFeature() = default;

} // namespace ferrick::app
