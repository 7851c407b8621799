/*
 * Works out which setup rows the enabled hub modules need. rows() appends them in a fixed order,
 * each at most once, and accessibilityModules() is the one list of modules that call for the
 * Accessibility row.
 */
#include "FerrickWelcome/WelcomeSetupPlan.h"

#include <algorithm>

namespace ferrick::welcome::WelcomeSetupPlan {

using hub::HubModule;

const hub::HubModuleSet &accessibilityModules()
{
    static const hub::HubModuleSet set {HubModule::Dictation, HubModule::Clipboard, HubModule::Notes,
                                        HubModule::Keyboard, HubModule::Previews};
    return set;
}

std::vector<WelcomeSetupRow> rows(const hub::HubModuleSet &enabled)
{
    std::vector<WelcomeSetupRow> list;
    const auto &needing = accessibilityModules();
    // One needing module is enough: Dictation with Notes still gives a single Accessibility row,
    // then Microphone and SpeechModel.
    if (std::any_of(enabled.begin(), enabled.end(), [&](HubModule m) { return needing.count(m) != 0; }))
        list.push_back(WelcomeSetupRow::Accessibility);
    if (enabled.count(HubModule::Dictation)) {
        list.push_back(WelcomeSetupRow::Microphone);
        list.push_back(WelcomeSetupRow::SpeechModel);
    }
    if (enabled.count(HubModule::Previews))
        list.push_back(WelcomeSetupRow::ScreenRecording);
    return list;
}

} // namespace ferrick::welcome::WelcomeSetupPlan
