#pragma once

#include "Platform/Pasteboard.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace ferrick::platform {

/// An in-memory clipboard for tests. Thread-safe: reads come from queues.
/// Another application's copy is `copy()`; Ondrel's own is `write()`. Each
/// bumps the change count by one and nudges observeChanges(), like the live one.
class FakePasteboard final : public Pasteboard
{
public:
    FakePasteboard() = default;

    qint64 changeCount() const override;
    qint64 ownerProcessId() const override;
    PasteboardTypesRead readTypes(Deadline deadline) override;
    PasteboardRead readData(const QString &type, Deadline deadline, qint64 maxBytes) override;
    qint64 write(std::vector<PasteboardRepresentation> item) override;

    /// Another application (process `pid`) takes the clipboard with `item`.
    void copy(std::vector<PasteboardRepresentation> item, qint64 pid = -1);
    /// Reads of `type` answer `status` (no data) from now on, e.g. TimedOut
    /// for an owner that never answers; Read puts the content back in charge.
    /// "TARGETS" stands for readTypes().
    void setReadStatus(const QString &type, PasteboardReadStatus status);
    /// Reads wait until releaseReads() (a slow owner without real time).
    void holdReads();
    void releaseReads();
    /// Blocks until a read is waiting in holdReads() (or returns at once when one is).
    void waitUntilReadHeld();

    std::vector<PasteboardRepresentation> content() const;
    std::vector<std::vector<PasteboardRepresentation>> writes() const;
    /// Every type asked for, in order ("TARGETS" for readTypes()).
    QStringList requestedTypes() const;

private:
    void waitWhileHeld(std::unique_lock<std::mutex> &guard);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_changeCount = 0;
    qint64 m_ownerPid = -1;
    std::vector<PasteboardRepresentation> m_content;
    std::vector<std::vector<PasteboardRepresentation>> m_writes;
    std::map<QString, PasteboardReadStatus> m_statuses;
    QStringList m_requested;
    bool m_held = false;
    int m_waiting = 0;
};

} // namespace ferrick::platform
