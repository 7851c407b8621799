/*
 * Answers paste requests from public fields that a test sets, and keeps the keys and return
 * presses that were posted. Whether a post succeeds depends on postSucceeds alone; canPost()
 * reports postable, which the post methods do not consult.
 */
#pragma once

#include "Platform/PasteKeystrokeTransport.h"

#include <vector>

namespace ferrick::platform {

/// Records the paste chords a test's code posts.
class FakePasteKeystrokeTransport final : public PasteKeystrokeTransport
{
public:
    FakePasteKeystrokeTransport() = default;

    bool canPost() override { return postable; }
    std::optional<quint32> resolvePasteKey() override
    {
        ++resolveCount;
        return key;
    }
    bool postPaste(quint32 k) override
    {
        // A failed post leaves no trace, so `posted` holds successful pastes only.
        if (!postSucceeds)
            return false;
        posted.push_back(k);
        return true;
    }

    bool postReturn() override
    {
        if (!postSucceeds)
            return false;
        ++returnsPosted;
        return true;
    }

    bool postable = true;
    int returnsPosted = 0;
    std::optional<quint32> key = 118;
    bool postSucceeds = true;
    int resolveCount = 0;
    std::vector<quint32> posted;
};

} // namespace ferrick::platform
