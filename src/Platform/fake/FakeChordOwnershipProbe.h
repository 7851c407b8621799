/*
 * Answers whether a chord is in a set the test fills, either inside the call or later in one
 * batch, and logs the chords asked about in order, repeats included.
 */
#pragma once

#include "Platform/ChordOwnershipProbe.h"

#include <set>
#include <utility>
#include <vector>

namespace ferrick::platform {

/// Answers from a set of chords other programs hold. Answers wait until
/// `answerAll()` unless `answersAtOnce`.
class FakeChordOwnershipProbe final : public ChordOwnershipProbe
{
public:
    std::set<core::HotkeyChord> heldElsewhere;
    bool answersAtOnce = true;
    std::vector<core::HotkeyChord> asked;

    void probe(const core::HotkeyChord &chord, std::function<void(bool heldElsewhere)> done) override
    {
        asked.push_back(chord);
        if (answersAtOnce)
            done(heldElsewhere.contains(chord));
        else
            m_pending.emplace_back(chord, std::move(done));
    }

    // Looks the chords up at release time, so changes to `heldElsewhere` made since the probe
    // count.
    void answerAll()
    {
        // Empties the member before calling back: a held probe made from inside `done` joins a
        // fresh list and waits for the next answerAll().
        auto pending = std::exchange(m_pending, {});
        for (auto &[chord, done] : pending)
            done(heldElsewhere.contains(chord));
    }

private:
    std::vector<std::pair<core::HotkeyChord, std::function<void(bool)>>> m_pending;
};

} // namespace ferrick::platform
