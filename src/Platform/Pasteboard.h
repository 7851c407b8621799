#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace ferrick::platform {

class MainQueue;

/// One form of the clipboard's content: the target name the owner offers
/// (a MIME type such as "text/html", or an X name such as "UTF8_STRING") and
/// its bytes.
struct PasteboardRepresentation {
    QString type;
    QByteArray data;
    friend bool operator==(const PasteboardRepresentation &, const PasteboardRepresentation &) = default;
};

enum class PasteboardReadStatus {
    Read,       ///< the bytes arrived whole
    NoOwner,    ///< nobody owns the clipboard
    NotOffered, ///< the owner refused the target
    TimedOut,   ///< the owner did not finish before the deadline
    TooLarge,   ///< the owner sent more than the cap; reading stopped there
    Refused,    ///< a target Ondrel never asks for (DELETE, MULTIPLE, INSERT_*, SAVE_TARGETS, …)
    Failed,     ///< no display, or the transfer broke off
};

struct PasteboardRead {
    PasteboardReadStatus status = PasteboardReadStatus::Failed;
    QByteArray data;
    bool isRead() const { return status == PasteboardReadStatus::Read; }
};

struct PasteboardTypesRead {
    PasteboardReadStatus status = PasteboardReadStatus::Failed;
    /// The owner's targets in its order (meta targets such as TARGETS left out).
    QStringList types;
    bool isRead() const { return status == PasteboardReadStatus::Read; }
};

/// The system clipboard (on X11 the CLIPBOARD selection). Ondrel keeps its own
/// change count: it grows by one for every new owner that is another
/// application's copy, and by one for each of Ondrel's own writes.
class Pasteboard
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~Pasteboard() = default;
    Pasteboard(const Pasteboard &) = delete;
    Pasteboard &operator=(const Pasteboard &) = delete;

    /// Never decreases. Safe from any thread; never blocks.
    virtual qint64 changeCount() const = 0;

    /// Runs `handler` on `queue` soon after each time the change count grows,
    /// so that a change is seen as it happens. One run at a time waits on the
    /// queue: growth while it waits is folded into it, so the handler is a
    /// nudge, not a tally (it reads changeCount()). The subscription stops it,
    /// runs already waiting included; it may outlive the pasteboard. Main
    /// thread.
    [[nodiscard]] core::Subscription observeChanges(MainQueue &queue, std::function<void()> handler);

    /// Process id of the application that owns the clipboard as of the last
    /// change; -1 when unknown, when nobody owns it, or when Ondrel does.
    /// Safe from any thread; never blocks.
    virtual qint64 ownerProcessId() const = 0;

    /// The targets the owner offers. Blocks until answered or `deadline`
    /// (TimedOut); call it off the main thread.
    virtual PasteboardTypesRead readTypes(Deadline deadline) = 0;

    /// The bytes of one target, at most `maxBytes` of them: an owner that sends
    /// more gets TooLarge as soon as it does, however fast it streams. Blocks
    /// until done or `deadline`; call it off the main thread.
    virtual PasteboardRead readData(const QString &type, Deadline deadline, qint64 maxBytes) = 0;

    /// Makes Ondrel the owner of the clipboard (and of the primary selection)
    /// with one item of these representations, in one step; an empty list
    /// clears it. The change count grows by exactly one, before this returns;
    /// the new count is returned. Returns once the display server has the new
    /// ownership (or failed to take it: the content is then lost, never half
    /// written). Main thread.
    virtual qint64 write(std::vector<PasteboardRepresentation> item) = 0;

protected:
    Pasteboard();

    /// Implementations call this, from any thread and without holding a lock
    /// that a handler could need, each time the change count has grown.
    void changeCounted();

private:
    struct ChangeListeners;
    std::shared_ptr<ChangeListeners> m_listeners;
};

} // namespace ferrick::platform
