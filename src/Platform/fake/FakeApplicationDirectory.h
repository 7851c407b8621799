#pragma once

#include "Platform/ApplicationDirectory.h"

#include <QHash>

#include <mutex>

namespace ferrick::platform {

/// Applications a test declares: processes by id and entries by bundle id.
class FakeApplicationDirectory final : public ApplicationDirectory
{
public:
    FakeApplicationDirectory() = default;

    void addProcess(qint64 pid, ApplicationIdentity identity)
    {
        std::lock_guard guard(m_mutex);
        m_processes.insert(pid, std::move(identity));
    }
    void addEntry(const QString &bundleID, EntryNames names)
    {
        std::lock_guard guard(m_mutex);
        m_entries.insert(bundleID, std::move(names));
    }

    std::optional<ApplicationIdentity> identify(qint64 pid) override
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_processes.constFind(pid);
        return it == m_processes.constEnd() ? std::nullopt : std::optional(*it);
    }
    std::optional<EntryNames> entryNames(const QString &bundleID) override
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_entries.constFind(bundleID);
        return it == m_entries.constEnd() ? std::nullopt : std::optional(*it);
    }

private:
    std::mutex m_mutex;
    QHash<qint64, ApplicationIdentity> m_processes;
    QHash<QString, EntryNames> m_entries;
};

} // namespace ferrick::platform
