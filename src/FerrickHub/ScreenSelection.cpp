/*
 * Decides which displays carry a surface and which one the hub opens on. connectedID first matches
 * a remembered display to a connected id by its identity; resolve then falls back to the main
 * display and after that to the first connected one, and screensToMount turns the outcome into a
 * list. The picker plan uses connectedID alone, so it can show a choice whose display is gone. The
 * JSON readers reject a malformed value as a whole instead of returning one that is half filled.
 */
#include "FerrickHub/ScreenSelection.h"

#include "Platform/ScreenService.h"

#include <QJsonValue>

#include <cmath>

namespace ferrick::hub {

namespace {
std::optional<quint32> readUInt32(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is tested before the cast because converting an out-of-range double to quint32 is
    // undefined. The negated form also turns away NaN, for which both comparisons are false.
    // 4294967295 passes; 4294967296, -1 and 1.5 do not.
    if (!(d >= 0 && d <= 4294967295.0) || std::floor(d) != d)
        return std::nullopt;
    return quint32(d);
}
} // namespace

QJsonObject DisplayIdentity::toJson() const
{
    // A double holds every 32-bit value exactly, so the numbers, unknownValue included, come back
    // unchanged through fromJson.
    return {{QStringLiteral("vendor"), double(vendor)},
            {QStringLiteral("model"), double(model)},
            {QStringLiteral("serial"), double(serial)},
            {QStringLiteral("name"), name}};
}

std::optional<DisplayIdentity> DisplayIdentity::fromJson(const QJsonObject &o)
{
    const auto vendor = readUInt32(o.value(QStringLiteral("vendor")));
    const auto model = readUInt32(o.value(QStringLiteral("model")));
    const auto serial = readUInt32(o.value(QStringLiteral("serial")));
    const QJsonValue name = o.value(QStringLiteral("name"));
    if (!vendor || !model || !serial || !name.isString())
        return std::nullopt;
    return DisplayIdentity{*vendor, *model, *serial, name.toString()};
}

QJsonObject RememberedScreen::toJson() const
{
    QJsonObject o{{QStringLiteral("identity"), identity.toJson()}};
    if (lastID)
        o.insert(QStringLiteral("lastID"), *lastID);
    return o;
}

std::optional<RememberedScreen> RememberedScreen::fromJson(const QJsonObject &o)
{
    const QJsonValue identity = o.value(QStringLiteral("identity"));
    if (!identity.isObject())
        return std::nullopt;
    auto decoded = DisplayIdentity::fromJson(identity.toObject());
    if (!decoded)
        return std::nullopt;
    RememberedScreen result{*decoded, std::nullopt};
    const QJsonValue last = o.value(QStringLiteral("lastID"));
    // A missing or null "lastID" leaves the field unset, but one that is present and unusable,
    // such as 1.5 or a text, fails the whole value.
    if (last.isDouble()) {
        const double d = last.toDouble();
        if (std::floor(d) != d || std::abs(d) > 2147483647.0)
            return std::nullopt;
        result.lastID = int(d);
    } else if (!last.isUndefined() && !last.isNull()) {
        return std::nullopt;
    }
    return result;
}

namespace ScreenSelectionPolicy {

std::optional<int> connectedID(const std::optional<RememberedScreen> &remembered,
                               const QList<ConnectedScreen> &connected)
{
    if (!remembered)
        return std::nullopt;
    const DisplayIdentity &want = remembered->identity;
    // Without a vendor or model number the hardware numbers cannot tell displays apart, so the
    // names decide. An unknown serial alone does not switch to names; it must then equal the
    // connected display's serial.
    const bool byName = want.vendor == DisplayIdentity::unknownValue || want.model == DisplayIdentity::unknownValue;
    QList<int> matches;
    for (const ConnectedScreen &screen : connected) {
        const DisplayIdentity &have = screen.identity;
        const bool match = byName ? have.name == want.name
                                  : have.vendor == want.vendor && have.model == want.model && have.serial == want.serial;
        if (match)
            matches.append(screen.id);
    }
    // Identical displays can match alike, so the last id breaks the tie: with matches 3 and 5, a
    // lastID of 5 gives 5, while a lastID of 7 gives 3, the first in list order. The id counts
    // only among the matches, so a different display that now carries it is not picked.
    if (remembered->lastID && matches.contains(*remembered->lastID))
        return remembered->lastID;
    return matches.isEmpty() ? std::nullopt : std::optional(matches.first());
}

// Tries the stored id, then the main one, then the first connected, and skips an id that is not in
// the list. With stored 9, main 2 and connected 4 and 2 the result is 2; without a main id it is
// 4. It is none only when nothing is connected.
std::optional<int> resolve(std::optional<int> storedID, const QList<int> &connectedIDs, std::optional<int> mainID)
{
    if (storedID && connectedIDs.contains(*storedID))
        return storedID;
    if (mainID && connectedIDs.contains(*mainID))
        return mainID;
    if (!connectedIDs.isEmpty())
        return connectedIDs.first();
    return std::nullopt;
}

namespace {
QList<int> idsOf(const QList<ConnectedScreen> &connected)
{
    QList<int> ids;
    for (const ConnectedScreen &screen : connected)
        ids.append(screen.id);
    return ids;
}
} // namespace

std::optional<int> resolve(const std::optional<RememberedScreen> &remembered, const QList<ConnectedScreen> &connected,
                           std::optional<int> mainID)
{
    // A remembered display that is not connected becomes an empty stored id here, so the main
    // display stands in while the remembered choice itself stays untouched.
    return resolve(connectedID(remembered, connected), idsOf(connected), mainID);
}

QList<int> screensToMount(bool allScreens, std::optional<int> storedID, const QList<int> &connectedIDs,
                          std::optional<int> mainID)
{
    // With all screens on, the stored choice plays no part; otherwise the list holds one id, or
    // none when no display is connected.
    if (allScreens)
        return connectedIDs;
    const auto chosen = resolve(storedID, connectedIDs, mainID);
    return chosen ? QList<int>{*chosen} : QList<int>{};
}

QList<int> screensToMount(bool allScreens, const std::optional<RememberedScreen> &remembered,
                          const QList<ConnectedScreen> &connected, std::optional<int> mainID)
{
    return screensToMount(allScreens, connectedID(remembered, connected), idsOf(connected), mainID);
}

// A bare id says nothing about the hardware, so it can be turned into an identity only while its
// display is connected.
std::optional<RememberedScreen> adoptLegacyID(std::optional<int> legacyID, const QList<ConnectedScreen> &connected)
{
    if (!legacyID)
        return std::nullopt;
    for (const ConnectedScreen &screen : connected) {
        if (screen.id == *legacyID)
            return RememberedScreen{screen.identity, legacyID};
    }
    return std::nullopt;
}

std::optional<int> screenForHubOpen(std::optional<int> cursorScreenID, const QList<int> &mountedIDs,
                                    std::optional<int> mainID)
{
    // Only displays with a surface qualify: a cursor on an unmounted display falls through to the
    // main one, then to the first mounted one.
    if (cursorScreenID && mountedIDs.contains(*cursorScreenID))
        return cursorScreenID;
    if (mainID && mountedIDs.contains(*mainID))
        return mainID;
    if (!mountedIDs.isEmpty())
        return mountedIDs.first();
    return std::nullopt;
}

bool keepsDemotedSurface(int oldPrimaryID, const QList<int> &mountedIDs)
{
    return mountedIDs.contains(oldPrimaryID);
}

} // namespace ScreenSelectionPolicy

ScreenPickerPlan ScreenPickerPlan::make(const std::optional<RememberedScreen> &remembered,
                                        const QList<ConnectedScreen> &connected)
{
    const QString main = QStringLiteral("Main screen");
    const auto chosen = ScreenSelectionPolicy::connectedID(remembered, connected);
    ScreenPickerPlan plan;
    plan.items.append({main, std::nullopt, !remembered});
    // Each target takes the current id as its lastID, which lets connectedID tell two identical
    // displays apart after one was picked.
    for (const ConnectedScreen &screen : connected)
        plan.items.append(
            {screen.identity.name, RememberedScreen{screen.identity, screen.id}, chosen && *chosen == screen.id});
    // Keeps an absent choice visible and marked as chosen; otherwise no item would be chosen, and
    // the chip would read "Main screen" although a display is remembered.
    if (remembered && !chosen)
        plan.items.append({remembered->identity.name + QStringLiteral(" (not connected)"), remembered, true});
    plan.chipTitle = main;
    for (const Item &item : plan.items) {
        if (item.isChosen) {
            plan.chipTitle = item.title;
            break;
        }
    }
    return plan;
}

void ScreenParametersObserver::install(std::function<void()> handler)
{
    if (token.isActive())
        return;
    token = m_center.observeScreenParametersChanged(std::move(handler));
}

} // namespace ferrick::hub
