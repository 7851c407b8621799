#pragma once

#include "FerrickClipboard/PasteboardAccessState.h"
#include "Platform/Pasteboard.h"
#include "Platform/fake/ManualMainQueue.h"

#include <chrono>
#include <functional>
#include <thread>

namespace ferrick::clipboard::testsupport {

/// Runs the manual main queue until `done` holds: results of reads on real
/// queues arrive there from other threads. False after a generous deadline.
inline bool settle(platform::ManualMainQueue &queue, const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        queue.runPending();
        if (done())
            return true;
        std::this_thread::yield();
    }
    return false;
}

class FixedAccess final : public PasteboardAccessProviding
{
public:
    PasteboardAccessState state = PasteboardAccessState::Reads;
    PasteboardAccessState currentAccess() const override { return state; }
};

inline std::vector<platform::PasteboardRepresentation> textCopy(const QString &text)
{
    return {{QStringLiteral("UTF8_STRING"), text.toUtf8()}, {QStringLiteral("STRING"), text.toLatin1()}};
}

} // namespace ferrick::clipboard::testsupport
