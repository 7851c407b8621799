#pragma once

#include "FerrickHub/BubbleStripFeed.h"

#include "FerrickCore/EnumTraits.h"

#include <functional>
#include <set>
#include <vector>

namespace ferrick::hub {

/// Which cells the strip offers: the modules running now, or a pinned choice.
enum class StripMode { ActiveNow, AlwaysThese };

/// One cell of the strip.
struct StripCell {
    StripModule module = StripModule::Dictation;
    bool isRunning = false;
    friend bool operator==(const StripCell &, const StripCell &) = default;
};

/// Decides which cells the strip shows.
namespace StripComposer {
/// Every strip module in the strip's canonical order.
inline const std::vector<StripModule> canonicalOrder = {StripModule::Dictation, StripModule::Focus,
                                                        StripModule::Media, StripModule::Clipboard,
                                                        StripModule::System};
/// The modules that can run, in the order the active strip lists them.
inline const std::vector<StripModule> runningOrder = {StripModule::Dictation, StripModule::Focus, StripModule::Media};
/// What the strip offers when nothing else qualifies.
inline const std::vector<StripModule> quickActions = {StripModule::Dictation, StripModule::Focus,
                                                      StripModule::Clipboard};
inline constexpr int maximumCells = 5;

/// Pinned mode: the available pinned modules in canonical order; active mode:
/// the available running ones of `runningOrder`. Empty falls back to the
/// available quick actions. At most five cells; a cell runs when its module is
/// running and can run. `isAvailable` is asked once per candidate, in order.
std::vector<StripCell> cells(StripMode mode, const std::vector<StripModule> &pinned,
                             const std::set<StripModule> &running,
                             const std::function<bool(StripModule)> &isAvailable);
/// The word a person reads for a module ("Dictation", …).
QString word(StripModule module);
} // namespace StripComposer

} // namespace ferrick::hub

namespace ferrick::core {
template<>
struct EnumTraits<hub::StripMode> {
    using E = hub::StripMode;
    static constexpr std::array cases = {
        EnumCase<E>{E::ActiveNow, u"active"},
        EnumCase<E>{E::AlwaysThese, u"pinned"},
    };
};
template<>
struct EnumTraits<hub::StripModule> {
    using E = hub::StripModule;
    static constexpr std::array cases = {
        EnumCase<E>{E::Dictation, u"dictation"}, EnumCase<E>{E::Focus, u"focus"},
        EnumCase<E>{E::Media, u"media"},         EnumCase<E>{E::Clipboard, u"clipboard"},
        EnumCase<E>{E::System, u"system"},
    };
};
} // namespace ferrick::core
