#pragma once

#include <QSet>
#include <QString>

namespace ferrick::app {

class MainThreadDeliveries;

/// A test build's record of the database work the running program's main
/// thread does or waits for (Platform's MainThreadDatabaseUse): each distinct
/// use (kind, database, first words of the statement, delivery under way) is
/// appended once to a file as a MainThreadDatabaseUses line, with the frames
/// it was called from. Armed from the end of the launch until the quit
/// begins; built, armed and ended on the main thread.
class MainThreadDatabaseRecorder final
{
public:
    MainThreadDatabaseRecorder(QString path, const MainThreadDeliveries *deliveries);
    ~MainThreadDatabaseRecorder();
    MainThreadDatabaseRecorder(const MainThreadDatabaseRecorder &) = delete;
    MainThreadDatabaseRecorder &operator=(const MainThreadDatabaseRecorder &) = delete;

    /// Records the calling (main) thread's uses from now on.
    void arm();
    /// Records nothing more.
    void disarm();

private:
    void record(int kind, const QString &databasePath, const QString &sql);

    QString m_path;
    const MainThreadDeliveries *m_deliveries;
    QSet<QString> m_written;
    int m_fd = -1;
    bool m_armed = false;
};

} // namespace ferrick::app
