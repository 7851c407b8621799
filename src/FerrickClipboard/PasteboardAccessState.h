#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::clipboard {

/// What the system lets Ondrel do with other applications' copies.
enum class PasteboardAccessState {
    Reads,  ///< reads without asking the person
    Asks,   ///< the system would ask before each read
    Denied, ///< the system refuses reads
};

/// The state for a raw access-behaviour value: 0 and 2 read, 1 asks, any
/// other value (negative ones included) is denied.
PasteboardAccessState pasteboardAccessState(long long behavior);

/// The clipboard panel's notice for a state; none for Reads.
std::optional<QString> noticeText(PasteboardAccessState state);

/// Answers the current access state.
class PasteboardAccessProviding
{
public:
    virtual ~PasteboardAccessProviding() = default;
    virtual PasteboardAccessState currentAccess() const = 0;
};

/// The system's provider. X11 has no per-application read permission, so
/// `supportsAccessBehavior` is false on this platform and every read is
/// allowed; the raw behaviour is consulted only where a platform has one.
class GeneralPasteboardAccessProvider final : public PasteboardAccessProviding
{
public:
    explicit GeneralPasteboardAccessProvider(bool supportsAccessBehavior = false,
                                             std::function<long long()> rawBehavior = {});
    PasteboardAccessState currentAccess() const override;

private:
    bool m_supportsAccessBehavior;
    std::function<long long()> m_rawBehavior;
};

} // namespace ferrick::clipboard
