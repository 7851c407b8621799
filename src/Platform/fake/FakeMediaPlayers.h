/*
 * Models media players as a map from identity to playing or not. pause() and play() log the
 * request and flip the entry, and listings and isPlaying() read the same map. Listings can be held
 * back until releaseListings(), while isPlaying() still answers at once.
 */
#pragma once

#include "Platform/MediaPlayers.h"

#include <map>
#include <vector>

namespace ferrick::platform {

/// Players a test sets up; answers at once unless held.
class FakeMediaPlayers final : public MediaPlayers
{
public:
    void playingPlayers(std::function<void(std::vector<MediaPlayerIdentity>)> done) override
    {
        if (holdsListing) {
            heldListings.push_back(std::move(done));
            return;
        }
        done(playingNow());
    }
    void isPlaying(const MediaPlayerIdentity &player, std::function<void(std::optional<bool>)> done) override
    {
        const auto found = playing.find(player);
        // Nothing means the player is not in the map; false means it is known but not playing.
        done(found == playing.end() ? std::nullopt : std::optional<bool>(found->second));
    }
    void pause(const MediaPlayerIdentity &player) override
    {
        paused.push_back(player);
        // Checked first because operator[] would insert an unknown player; the request is logged
        // either way.
        if (playing.count(player))
            playing[player] = false;
    }
    void play(const MediaPlayerIdentity &player) override
    {
        resumed.push_back(player);
        if (playing.count(player))
            playing[player] = true;
    }

    // The order follows the map's keys, not the order in which players were added or started.
    std::vector<MediaPlayerIdentity> playingNow() const
    {
        std::vector<MediaPlayerIdentity> list;
        for (const auto &[player, isOn] : playing) {
            if (isOn)
                list.push_back(player);
        }
        return list;
    }
    void releaseListings()
    {
        // Moved out first, so a listing asked for from inside `done` is held for the next release.
        auto held = std::move(heldListings);
        heldListings.clear();
        // The list is built anew for each callback: if the first one pauses a player, the second
        // no longer sees it.
        for (auto &done : held)
            done(playingNow());
    }

    std::map<MediaPlayerIdentity, bool> playing;
    std::vector<MediaPlayerIdentity> paused;
    std::vector<MediaPlayerIdentity> resumed;
    bool holdsListing = false;
    std::vector<std::function<void(std::vector<MediaPlayerIdentity>)>> heldListings;
};

} // namespace ferrick::platform
