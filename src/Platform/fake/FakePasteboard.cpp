/*
 * Keeps a clipboard in memory behind one mutex, so that tests and reading threads can share it. A
 * read notes the requested type, waits while reads are held, then answers with a status set for
 * that type or, failing that, from the content. write() and copy() replace the content and raise
 * the change count under the lock, and announce the change after releasing it.
 */
#include "Platform/fake/FakePasteboard.h"

namespace ferrick::platform {

qint64 FakePasteboard::changeCount() const
{
    std::lock_guard guard(m_mutex);
    return m_changeCount;
}

qint64 FakePasteboard::ownerProcessId() const
{
    std::lock_guard guard(m_mutex);
    return m_ownerPid;
}

void FakePasteboard::waitWhileHeld(std::unique_lock<std::mutex> &guard)
{
    // Raising the count and notifying wakes waitUntilReadHeld(), which shares this condition
    // variable. The wait gives up the mutex, so releaseReads() can get in; when nothing is held it
    // returns at once.
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(guard, [this] { return !m_held; });
    --m_waiting;
}

PasteboardTypesRead FakePasteboard::readTypes(Deadline)
{
    std::unique_lock guard(m_mutex);
    m_requested.append(QStringLiteral("TARGETS"));
    waitWhileHeld(guard);
    // Looked up after the wait, so a status set while the read was held still applies. It also
    // wins over an empty clipboard. The deadline plays no part: a held read lasts until it is
    // released.
    if (const auto it = m_statuses.find(QStringLiteral("TARGETS")); it != m_statuses.end())
        return {it->second, {}};
    if (m_content.empty())
        return {PasteboardReadStatus::NoOwner, {}};
    PasteboardTypesRead read{PasteboardReadStatus::Read, {}};
    for (const auto &rep : m_content)
        read.types.append(rep.type);
    return read;
}

PasteboardRead FakePasteboard::readData(const QString &type, Deadline, qint64 maxBytes)
{
    std::unique_lock guard(m_mutex);
    m_requested.append(type);
    waitWhileHeld(guard);
    if (const auto it = m_statuses.find(type); it != m_statuses.end())
        return {it->second, {}};
    if (m_content.empty())
        return {PasteboardReadStatus::NoOwner, {}};
    for (const auto &rep : m_content) {
        if (rep.type != type)
            continue;
        // The limit is inclusive: with maxBytes 4, four bytes are read and five are TooLarge. If a
        // type occurs twice, the first one decides.
        if (rep.data.size() > maxBytes)
            return {PasteboardReadStatus::TooLarge, {}};
        return {PasteboardReadStatus::Read, rep.data};
    }
    return {PasteboardReadStatus::NotOffered, {}};
}

qint64 FakePasteboard::write(std::vector<PasteboardRepresentation> item)
{
    qint64 count = 0;
    {
        std::lock_guard guard(m_mutex);
        // The history takes its copy before the item is moved into the content.
        m_writes.push_back(item);
        m_content = std::move(item);
        m_ownerPid = -1;
        count = ++m_changeCount;
    }
    // Called outside the lock, because a handler that reads the clipboard on this thread would
    // otherwise block on m_mutex. `count` was taken under the lock, so it stays this write's own
    // number.
    changeCounted();
    return count;
}

void FakePasteboard::copy(std::vector<PasteboardRepresentation> item, qint64 pid)
{
    {
        std::lock_guard guard(m_mutex);
        m_content = std::move(item);
        // Unlike write(), this keeps the given process id and adds nothing to writes().
        m_ownerPid = pid;
        ++m_changeCount;
    }
    changeCounted();
}

void FakePasteboard::setReadStatus(const QString &type, PasteboardReadStatus status)
{
    std::lock_guard guard(m_mutex);
    // Read is stored as no entry at all, since an entry makes reads return its status without
    // data.
    if (status == PasteboardReadStatus::Read)
        m_statuses.erase(type);
    else
        m_statuses[type] = status;
}

void FakePasteboard::holdReads()
{
    std::lock_guard guard(m_mutex);
    m_held = true;
}

void FakePasteboard::releaseReads()
{
    {
        std::lock_guard guard(m_mutex);
        m_held = false;
    }
    m_changed.notify_all();
}

void FakePasteboard::waitUntilReadHeld()
{
    std::unique_lock guard(m_mutex);
    // Returns only once a read has arrived, so another thread must be making one.
    m_changed.wait(guard, [this] { return m_waiting > 0; });
}

std::vector<PasteboardRepresentation> FakePasteboard::content() const
{
    std::lock_guard guard(m_mutex);
    return m_content;
}

std::vector<std::vector<PasteboardRepresentation>> FakePasteboard::writes() const
{
    std::lock_guard guard(m_mutex);
    return m_writes;
}

QStringList FakePasteboard::requestedTypes() const
{
    std::lock_guard guard(m_mutex);
    return m_requested;
}

} // namespace ferrick::platform
