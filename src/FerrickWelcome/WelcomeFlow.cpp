/*
 * Builds the list of welcome pages for the enabled modules and finds where a stored step lands on
 * it. The enabled set is the present modules minus those switched off; the road is made from that
 * set, and resuming needs a road already built. A fixed screen order defines what forward means
 * when a stored page has dropped out. Nothing is kept between calls except constant lists.
 */
#include "FerrickWelcome/WelcomeFlow.h"

#include "FerrickWelcome/WelcomeSetupPlan.h"

#include <algorithm>

namespace ferrick::welcome::WelcomeFlow {

using hub::HubModule;
using hub::HubModuleSet;

namespace {

bool contains(const std::vector<int> &list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool sharesAny(const HubModuleSet &a, const HubModuleSet &b)
{
    return std::any_of(a.begin(), a.end(), [&](HubModule m) { return b.count(m) != 0; });
}

} // namespace

const std::vector<int> &screenOrder()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. A new
    // page must be added here as well as in road, or resume can't move forward from it once it is
    // off the road.
    static const std::vector<int> order {WelcomeStep::intro,          WelcomeStep::modules,
                                         WelcomeStep::setup,          WelcomeStep::hubProbe,
                                         WelcomeStep::dictationProbe, WelcomeStep::clipboardProbe,
                                         WelcomeStep::switcherProbe,  WelcomeStep::dockPreviewsProbe,
                                         WelcomeStep::notesProbe,     WelcomeStep::also,
                                         WelcomeStep::done};
    return order;
}

const std::vector<int> &probes()
{
    static const std::vector<int> list {WelcomeStep::hubProbe,      WelcomeStep::dictationProbe,
                                        WelcomeStep::clipboardProbe, WelcomeStep::switcherProbe,
                                        WelcomeStep::dockPreviewsProbe, WelcomeStep::notesProbe};
    return list;
}

bool isProbe(int step)
{
    return contains(probes(), step);
}

const HubModuleSet &alsoModules()
{
    static const HubModuleSet set {HubModule::Focus, HubModule::Media, HubModule::Audio, HubModule::Shelf,
                                   HubModule::Keyboard};
    return set;
}

HubModuleSet enabledModules(const HubModuleSet &present, const HubModuleSet &off)
{
    HubModuleSet enabled;
    for (HubModule m : present) {
        // A module that is switched off but not present has no effect.
        if (off.count(m) == 0)
            enabled.insert(m);
    }
    return enabled;
}

// Steps are appended in the same relative order as screenOrder.
std::vector<int> road(const HubModuleSet &enabled)
{
    std::vector<int> steps {WelcomeStep::intro, WelcomeStep::modules};
    // The setup page appears only when the plan has at least one row for these modules.
    if (!WelcomeSetupPlan::rows(enabled).empty())
        steps.push_back(WelcomeStep::setup);
    steps.push_back(WelcomeStep::hubProbe);
    if (enabled.count(HubModule::Dictation))
        steps.push_back(WelcomeStep::dictationProbe);
    if (enabled.count(HubModule::Clipboard))
        steps.push_back(WelcomeStep::clipboardProbe);
    if (enabled.count(HubModule::Previews)) {
        steps.push_back(WelcomeStep::switcherProbe);
        steps.push_back(WelcomeStep::dockPreviewsProbe);
    }
    if (enabled.count(HubModule::Notes))
        steps.push_back(WelcomeStep::notesProbe);
    // One enabled module from the also set is enough for the page.
    if (sharesAny(enabled, alsoModules()))
        steps.push_back(WelcomeStep::also);
    steps.push_back(WelcomeStep::done);
    return steps;
}

int resume(int step, const std::vector<int> &road)
{
    if (contains(road, step))
        return step;
    // Retired steps are absent from screenOrder, so without this branch they would count as
    // unknown and open the introduction even when setup is on the road.
    if (step == WelcomeStep::retiredFirst || step == WelcomeStep::retiredSecond)
        return contains(road, WelcomeStep::setup) ? WelcomeStep::setup : WelcomeStep::intro;
    const auto &order = screenOrder();
    const auto at = std::find(order.begin(), order.end(), step);
    if (at == order.end())
        return WelcomeStep::intro;
    // With 8 stored, previews off and notes on, the walk passes 8 and 9 and returns 10.
    for (auto it = at; it != order.end(); ++it) {
        if (contains(road, *it))
            return *it;
    }
    // Reached only when the given road holds no page from the stored one onward; a list made by
    // road always ends with done.
    return WelcomeStep::done;
}

} // namespace ferrick::welcome::WelcomeFlow
