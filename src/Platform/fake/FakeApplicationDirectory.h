/*
 * Answers application lookups from three in-memory tables that a test fills through the add
 * methods. Identities and program names are keyed by process id and entry names by bundle id, and
 * one mutex guards them all, so a test may change them while another thread looks them up.
 */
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
        // Adding the same pid again replaces its identity.
        m_processes.insert(pid, std::move(identity));
    }
    /// The names a process goes by (programNames).
    void addProgramNames(qint64 pid, QStringList names)
    {
        std::lock_guard guard(m_mutex);
        m_programNames.insert(pid, std::move(names));
    }
    /// The process exits: it is no longer identified and has no names.
    void endProcess(qint64 pid)
    {
        std::lock_guard guard(m_mutex);
        // Both tables are cleared under one lock, so no lookup falls between the two removals.
        m_processes.remove(pid);
        m_programNames.remove(pid);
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
        // The result is a copy made while the lock is held; an unknown pid gives nullopt.
        return it == m_processes.constEnd() ? std::nullopt : std::optional(*it);
    }
    QStringList programNames(qint64 pid) override
    {
        std::lock_guard guard(m_mutex);
        // An unknown pid gives an empty list.
        return m_programNames.value(pid);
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
    // Separate from m_processes, so a pid can have names without an identity.
    QHash<qint64, QStringList> m_programNames;
    QHash<QString, EntryNames> m_entries;
};

} // namespace ferrick::platform
