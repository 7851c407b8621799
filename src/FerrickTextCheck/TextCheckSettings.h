#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickTextCheck/TextCheckLanguage.h"

#include <set>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::textcheck {

/// Whether text checking is on ("ferrick.textcheck.isEnabled", off when
/// absent) and which languages it checks ("ferrick.textcheck.enabledLanguages",
/// an array of codes; en, es, de, ru when absent or not an array of texts).
/// Every assignment is written; observers hear only real changes. Main thread only.
class TextCheckSettings
{
public:
    static inline const QString isEnabledKey = QStringLiteral("ferrick.textcheck.isEnabled");
    static inline const QString enabledLanguagesKey = QStringLiteral("ferrick.textcheck.enabledLanguages");

    explicit TextCheckSettings(platform::DefaultsStore &defaults);

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    const std::set<TextCheckLanguage> &enabledLanguages() const { return m_enabledLanguages; }
    void setEnabledLanguages(const std::set<TextCheckLanguage> &languages);
    /// Turns one language on or off, as one change of the set.
    void setLanguageEnabled(TextCheckLanguage language, bool enabled);

    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    platform::DefaultsStore &m_defaults;
    bool m_isEnabled = false;
    std::set<TextCheckLanguage> m_enabledLanguages;
    core::Signal<> m_changed;
};

} // namespace ferrick::textcheck
