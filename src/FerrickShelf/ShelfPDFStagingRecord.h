#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <set>

namespace ferrick::shelf {

/// The hidden staging folders (".shelf-pdf-<UUID>") the PDF tools have made
/// beside people's files and not yet removed, kept in a file of Ondrel's data
/// folder. A job that never ended (the process was killed) leaves its folder
/// listed there, and the next start sweeps it: only folders listed, only with
/// exactly that name, only the user's own real folders (never through a
/// link), and only the files a job puts there. Any thread.
class ShelfPDFStagingRecord final
{
public:
    /// Reads what an earlier run left listed in `journalPath`.
    explicit ShelfPDFStagingRecord(QString journalPath);
    ShelfPDFStagingRecord(const ShelfPDFStagingRecord &) = delete;
    ShelfPDFStagingRecord &operator=(const ShelfPDFStagingRecord &) = delete;

    /// Before the folder is made.
    void opened(const QString &folder);
    /// After the folder is gone.
    void closed(const QString &folder);

    /// What an earlier run left listed and is not swept yet.
    QStringList leftovers() const;
    /// Removes each leftover folder that passes the checks above (and its
    /// staged files); a folder holding anything else is left as it is. Every
    /// leftover is then struck from the list. Gives the folders removed.
    QStringList sweepLeftovers();

    /// ".shelf-pdf-" and an upper-case UUID without braces: the tools' own form.
    static bool isStagingName(const QString &name);

private:
    void save(); // with m_mutex held

    QString m_journalPath;
    mutable std::mutex m_mutex;
    std::set<QString> m_open;      // this run's folders
    std::set<QString> m_leftovers; // an earlier run's
};

} // namespace ferrick::shelf
