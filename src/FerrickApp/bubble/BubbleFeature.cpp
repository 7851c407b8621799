/*
 * Holds the three settings objects that the bubbles share and turns application state into what
 * the strip shows. wire() gives a surface the shared settings and a strip source; stripSource()
 * builds that source from callbacks, so running modules, readings and availability are worked out
 * anew at each question. The two switch functions map a strip module to its hub module and to the
 * tab it opens.
 */
#include "FerrickApp/bubble/BubbleFeature.h"

#include "FerrickHub/BubbleAnchorSettings.h"
#include "FerrickHub/BubbleFormSettings.h"
#include "FerrickHub/BubbleStripSettings.h"
#include "FerrickHub/BubbleSurface.h"

namespace ferrick::app {

namespace {

// System has no hub module behind it, so it gives nullopt, which stripSource() takes as available.
std::optional<hub::HubModule> hubModuleOf(hub::StripModule module)
{
    switch (module) {
    case hub::StripModule::Dictation:
        return hub::HubModule::Dictation;
    case hub::StripModule::Focus:
        return hub::HubModule::Focus;
    case hub::StripModule::Media:
        return hub::HubModule::Media;
    case hub::StripModule::Clipboard:
        return hub::HubModule::Clipboard;
    case hub::StripModule::System:
        break;
    }
    return std::nullopt;
}

} // namespace

BubbleFeature::BubbleFeature(platform::DefaultsStore &defaults)
    : anchor(std::make_shared<hub::BubbleAnchorSettings>(defaults))
    , form(std::make_shared<hub::BubbleFormSettings>(defaults))
    , strip(std::make_shared<hub::BubbleStripSettings>(defaults))
{
}

BubbleFeature::~BubbleFeature() = default;

void BubbleFeature::wire(hub::BubbleSurface &surface, hub::StripSource source,
                         std::function<void(hub::StripModule)> onModule)
{
    hub::BubbleAnchorWiring::wire(surface, anchor);
    // The form and strip settings go in as shared pointers, so a wired surface works on the same
    // objects as the other bubbles.
    hub::SideNotchWiring::wire(surface, form, strip, std::move(source), std::move(onModule));
}

hub::StripSource BubbleFeature::stripSource(const hub::HubModuleSet &modules,
                                            std::function<hub::HubModuleSet()> switchedOff,
                                            std::function<std::optional<hub::BubbleStripFeed::Inputs>()> snapshot)
{
    // Starts from the idle source and replaces three of its callbacks; whatever else it holds
    // stays as idle() set it.
    hub::StripSource source = hub::StripSource::idle();
    source.running = [snapshot] {
        // An empty snapshot function counts like one that returns nullopt: nothing runs.
        const auto inputs = snapshot ? snapshot() : std::nullopt;
        return inputs ? hub::BubbleStripFeed::running(*inputs) : std::set<hub::StripModule>{};
    };
    source.readings = [snapshot] {
        const auto inputs = snapshot ? snapshot() : std::nullopt;
        return inputs ? hub::BubbleStripFeed::readings(*inputs) : std::map<hub::StripModule, hub::StripReading>{};
    };
    // The module set is copied into the callback, while switchedOff is called each time, so a
    // module toggled later is seen without building a new source.
    source.isAvailable = [modules, switchedOff = std::move(switchedOff)](hub::StripModule module) {
        const std::optional<hub::HubModule> hubModule = hubModuleOf(module);
        if (!hubModule)
            return true;
        // With modules {Focus, Media} and Media switched off, Focus is offered, Media is not, and
        // Clipboard is not because the set lacks it. Without a switchedOff function, the set alone
        // decides.
        return modules.count(*hubModule) != 0 && (!switchedOff || switchedOff().count(*hubModule) == 0);
    };
    return source;
}

hub::HubTab BubbleFeature::tabForStripCell(hub::StripModule module)
{
    switch (module) {
    case hub::StripModule::Dictation:
        return hub::HubTab::Dictation;
    case hub::StripModule::Focus:
        return hub::HubTab::Focus;
    case hub::StripModule::Media:
        return hub::HubTab::Media;
    case hub::StripModule::Clipboard:
        return hub::HubTab::Clipboard;
    case hub::StripModule::System:
        break;
    }
    return hub::HubTab::Overview;
}

} // namespace ferrick::app
