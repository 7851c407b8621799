#pragma once

#include "FerrickHub/StripComposer.h"

#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <functional>
#include <vector>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::hub {

/// The strip's mode ("ferrick.bubble.strip.mode": "active" or "pinned") and
/// its pinned modules ("ferrick.bubble.strip.pinned": module names in the
/// canonical order, each once, at most five). Main thread only.
class BubbleStripSettings final
{
public:
    static inline const QString modeKey = QStringLiteral("ferrick.bubble.strip.mode");
    static inline const QString pinnedKey = QStringLiteral("ferrick.bubble.strip.pinned");
    static inline const std::vector<StripModule> defaultPinned = {StripModule::Focus, StripModule::Media,
                                                                 StripModule::System};

    /// Exactly "pinned" gives the pinned mode; an array of strings gives the
    /// known module names it holds (sanitised); anything else the default
    /// pinned list. Writes nothing.
    explicit BubbleStripSettings(platform::DefaultsStore &defaults);

    StripMode mode() const { return m_mode; }
    void setMode(StripMode mode);
    const std::vector<StripModule> &pinned() const { return m_pinned; }
    /// Stores the sanitised list when it differs from the one held.
    void setPinned(const std::vector<StripModule> &pinned);
    /// Pins or unpins `module`.
    void toggle(StripModule module);

    /// The modules of the canonical order that occur in `list`, each once, at most five.
    static std::vector<StripModule> sanitised(const std::vector<StripModule> &list);

    std::function<void()> onChanged;
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    platform::DefaultsStore &m_defaults;
    StripMode m_mode;
    std::vector<StripModule> m_pinned;
    core::Signal<> m_changed;
};

} // namespace ferrick::hub
