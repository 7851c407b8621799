#pragma once

#include <QSet>
#include <QString>

#include <optional>

/// Where the auto-switch holds back, by the front application's desktop-entry
/// id (none: the front program has no desktop entry, or there is none).
namespace ferrick::autoswitch::TargetPolicies {

/// Terminals and remote-desktop or screen-sharing clients: typed text there may
/// be a command or reach another computer, so it is never rewritten.
const QSet<QString> &highRiskDesktopIDs();
/// Code editors, united with the high-risk programs: no switching at all.
const QSet<QString> &excludedDesktopIDs();

/// True without an id, or for a listed one.
bool isHighRisk(const std::optional<QString> &desktopID);
/// True for a game (its entry's `Categories` holds "Game") or a listed program.
bool isExcluded(const std::optional<QString> &desktopID, const std::optional<QString> &categories);

} // namespace ferrick::autoswitch::TargetPolicies
