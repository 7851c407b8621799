#pragma once

#include "FerrickSettings/DictationSettingsView.h"
#include "FerrickSettings/DictationTab.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/STTHotkeySettings.h"

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::app {

/// What the dictation pages bind: the dictation preferences and the dictation
/// shortcut, one of each per process, built with the other settings objects.
/// `controls` is the seam to the speech controller (recording state, start and
/// stop, whether an engine ships): the dictation shell fills it; until then
/// the tab's button is disabled and nothing records. `pageLinks` is what the
/// dictation page reaches besides the settings (history, Accessibility), filled
/// by the delegate once dictation started; every page made after that has them.
struct DictationSettingsFeature {
    explicit DictationSettingsFeature(platform::DefaultsStore &defaults);
    ~DictationSettingsFeature();

    stt::DictationSettings settings;
    stt::STTHotkeySettings hotkey;
    settings::DictationTab::Inputs controls;
    settings::DictationSettingsView::Links pageLinks;
};

} // namespace ferrick::app
