#pragma once

namespace ferrick::clipboard {

struct PasteboardSnapshot;

/// Told of content about to be written back, so that it is not captured again.
class DictationEchoSuppressing
{
public:
    virtual ~DictationEchoSuppressing() = default;
    virtual void suppressEcho(const PasteboardSnapshot &snapshot) = 0;
};

} // namespace ferrick::clipboard
