#pragma once

// The one-shot read's player choice and answer without Qt: the read runs as a
// process of its own every few seconds while the panel is open, and loading
// Qt cost most of each run.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrick::media::adapter {

/// Playing before Paused before the rest.
inline int playbackRank(std::string_view status)
{
    if (status == "Playing")
        return 0;
    if (status == "Paused")
        return 1;
    return 2;
}

/// The player every verb acts on: Playing before Paused before the rest, then
/// the lowest bus name; a player without a title is none. `Player` has
/// `title` (with `size()`) and `busName`; `statusRank` gives its rank.
template <class Player, class StatusRank>
std::optional<Player> choosePlayerBy(std::vector<Player> players, StatusRank statusRank)
{
    std::erase_if(players, [](const Player &player) { return player.title.size() == 0; });
    if (players.empty())
        return std::nullopt;
    return *std::min_element(players.begin(), players.end(), [&](const Player &a, const Player &b) {
        const int rankA = statusRank(a), rankB = statusRank(b);
        return rankA != rankB ? rankA < rankB : a.busName < b.busName;
    });
}

/// The desktop entry's id, else what follows "org.mpris.MediaPlayer2." in the bus name.
std::string identifierOf(std::string_view desktopEntry, std::string_view busName);

/// What the read learnt of one player that answered; texts in UTF-8.
struct ReadPlayer {
    std::string busName;
    std::string desktopEntry;
    std::string playbackStatus;
    std::string title;
    std::vector<std::string> artists;
    std::string album;
    /// mpris:length and Position, in microseconds.
    std::optional<double> lengthMicroseconds;
    std::optional<double> positionMicroseconds;
    std::optional<double> rate;
};

std::optional<ReadPlayer> chooseReadPlayer(std::vector<ReadPlayer> players);

/// The one-shot read's answer (without its line feed): loaded (the bus
/// answered), itemNil, the fields with a timestamp in seconds since 2001-01-01
/// UTC, and err (its first 120 UTF-16 units) when set. One compact JSON
/// object, keys in order, numbers and strings written as Qt's JSON writer
/// writes them.
std::string readAnswer(bool loaded, const std::optional<ReadPlayer> &player, double readAt,
                       const std::optional<std::string> &err);

namespace json {
/// `utf8` as a JSON string, quotes included; at most `maxUtf16Units` UTF-16
/// units of it (a pair cut in two keeps its first half, escaped).
void appendString(std::string &out, std::string_view utf8, std::size_t maxUtf16Units = std::string_view::npos);
/// A number: an integral value within 2^53 as an integer, another finite one
/// in its shortest form (decimal or exponent, whichever is shorter), anything
/// else as null.
void appendNumber(std::string &out, double value);
/// The shortest text that reads back as `value` (as `QString::number(value,
/// 'g', QLocale::FloatingPointShortest)` writes it).
std::string shortestDouble(double value);
} // namespace json

} // namespace ferrick::media::adapter
