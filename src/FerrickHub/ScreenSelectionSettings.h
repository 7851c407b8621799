#pragma once

#include "FerrickHub/ScreenSelection.h"

#include "FerrickCore/Observable.h"

#include <functional>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::hub {

/// The stored display choice: the legacy numeric choice kept for adoption
/// ("ferrick.hub.screenID", an integer), the remembered display
/// ("ferrick.hub.rememberedScreen", JSON data) and the switch for a surface on
/// every display ("ferrick.hub.allScreens"). Every setter writes and calls
/// `onChanged`, also when the value did not change; observers of a property
/// hear only of a real change. Main thread only.
class ScreenSelectionSettings final
{
public:
    static inline const QString screenIDKey = QStringLiteral("ferrick.hub.screenID");
    static inline const QString rememberedScreenKey = QStringLiteral("ferrick.hub.rememberedScreen");
    static inline const QString allScreensKey = QStringLiteral("ferrick.hub.allScreens");

    /// Reads the three keys; a legacy value that is not an integer and a
    /// remembered value that does not decode read as none. Writes nothing.
    explicit ScreenSelectionSettings(platform::DefaultsStore &defaults);
    ScreenSelectionSettings(const ScreenSelectionSettings &) = delete;
    ScreenSelectionSettings &operator=(const ScreenSelectionSettings &) = delete;

    std::optional<int> screenID() const { return m_screenID.value(); }
    void setScreenID(std::optional<int> id);
    const std::optional<RememberedScreen> &rememberedScreen() const { return m_rememberedScreen.value(); }
    /// Also clears the legacy choice; `onChanged` runs once.
    void setRememberedScreen(std::optional<RememberedScreen> screen);
    bool allScreens() const { return m_allScreens.value(); }
    void setAllScreens(bool all);

    /// When nothing is remembered and the legacy number is connected, turns it
    /// into the remembered display without calling `onChanged`.
    void adoptLegacyChoice(const QList<ConnectedScreen> &connected);

    std::function<void()> onChanged;

    [[nodiscard]] core::Subscription observeAllScreens(std::function<void(const bool &)> handler)
    {
        return m_allScreens.observe(std::move(handler));
    }

    /// The stored forms of a remembered display.
    static QByteArray encode(const RememberedScreen &screen);
    static std::optional<RememberedScreen> decode(const QByteArray &data);

private:
    void notify();

    platform::DefaultsStore &m_defaults;
    bool m_suppressChangeNotification = false;
    core::Observable<std::optional<int>> m_screenID;
    core::Observable<std::optional<RememberedScreen>> m_rememberedScreen;
    core::Observable<bool> m_allScreens;
};

} // namespace ferrick::hub
