#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ferrick::platform {
class ScreenService;
}

namespace ferrick::hub {

/// A display by its hardware identity; numbers hold `unknownValue` when unknown.
struct DisplayIdentity {
    static constexpr quint32 unknownValue = 0xFFFFFFFFu;

    quint32 vendor = unknownValue;
    quint32 model = unknownValue;
    quint32 serial = unknownValue;
    QString name;

    /// Keys "vendor", "model", "serial", "name".
    QJsonObject toJson() const;
    /// Fails unless all four keys hold values of their type (the numbers
    /// whole and within 32 bits); other keys are ignored.
    static std::optional<DisplayIdentity> fromJson(const QJsonObject &object);

    friend bool operator==(const DisplayIdentity &, const DisplayIdentity &) = default;
};

/// A connected display with its current identifier.
struct ConnectedScreen {
    int id = 0;
    DisplayIdentity identity;
    friend bool operator==(const ConnectedScreen &, const ConnectedScreen &) = default;
};

/// The remembered display choice (stored as JSON data under "ferrick.hub.rememberedScreen").
struct RememberedScreen {
    DisplayIdentity identity;
    std::optional<int> lastID;

    /// {"identity": {...}, "lastID": n} — "lastID" only when known.
    QJsonObject toJson() const;
    static std::optional<RememberedScreen> fromJson(const QJsonObject &object);

    friend bool operator==(const RememberedScreen &, const RememberedScreen &) = default;
};

/// The settings' screen-picker menu.
struct ScreenPickerPlan {
    struct Item {
        QString title;
        std::optional<RememberedScreen> target; ///< none: follow the main screen
        bool isChosen = false;
        friend bool operator==(const Item &, const Item &) = default;
    };
    QString chipTitle;
    QList<Item> items;

    static ScreenPickerPlan make(const std::optional<RememberedScreen> &remembered,
                                 const QList<ConnectedScreen> &connected);
    friend bool operator==(const ScreenPickerPlan &, const ScreenPickerPlan &) = default;
};

/// The rules that turn the remembered choice and the connected displays into
/// the displays that carry a surface and the display the hub opens on.
namespace ScreenSelectionPolicy {
std::optional<int> connectedID(const std::optional<RememberedScreen> &remembered,
                               const QList<ConnectedScreen> &connected);
std::optional<int> resolve(const std::optional<RememberedScreen> &remembered, const QList<ConnectedScreen> &connected,
                           std::optional<int> mainID);
std::optional<int> resolve(std::optional<int> storedID, const QList<int> &connectedIDs, std::optional<int> mainID);
QList<int> screensToMount(bool allScreens, const std::optional<RememberedScreen> &remembered,
                          const QList<ConnectedScreen> &connected, std::optional<int> mainID);
QList<int> screensToMount(bool allScreens, std::optional<int> storedID, const QList<int> &connectedIDs,
                          std::optional<int> mainID);
std::optional<RememberedScreen> adoptLegacyID(std::optional<int> legacyID, const QList<ConnectedScreen> &connected);
std::optional<int> screenForHubOpen(std::optional<int> cursorScreenID, const QList<int> &mountedIDs,
                                    std::optional<int> mainID);
bool keepsDemotedSurface(int oldPrimaryID, const QList<int> &mountedIDs);
} // namespace ScreenSelectionPolicy

/// Calls its handler after screen-parameter changes. install() registers once
/// (a second call keeps the first handler); the owner ends the observation by
/// resetting `token`, after which install() registers anew.
class ScreenParametersObserver
{
public:
    explicit ScreenParametersObserver(platform::ScreenService &center)
        : m_center(center)
    {
    }
    void install(std::function<void()> handler);

    core::Subscription token;

private:
    platform::ScreenService &m_center;
};

} // namespace ferrick::hub
