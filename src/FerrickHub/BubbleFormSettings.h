#pragma once

#include "FerrickHub/BubbleForm.h"

#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::hub {

/// The bubble's form, kept under "ferrick.bubble.form" ("button" or "edge").
/// Main thread only.
class BubbleFormSettings final
{
public:
    static inline const QString key = QStringLiteral("ferrick.bubble.form");

    /// Exactly "button" gives the button; anything else the edge notch. Writes nothing.
    explicit BubbleFormSettings(platform::DefaultsStore &defaults);

    BubbleForm form() const { return m_form; }
    /// A different form is stored, observers notified and `onChanged` called.
    void setForm(BubbleForm form);

    /// The one change callback; a new assignment replaces the old one.
    std::function<void()> onChanged;
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    platform::DefaultsStore &m_defaults;
    BubbleForm m_form;
    core::Signal<> m_changed;
};

} // namespace ferrick::hub
