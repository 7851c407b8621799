// A media player on the desktop's session bus for dictation's media-pause
// cases: org.mpris.MediaPlayer2.ondrelfixture, playing from the start (or
// "--stopped"), answering PlaybackStatus, Play, Pause and PlayPause. Prints
// "status <PlaybackStatus>" on standard output at start and after every change.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

#include <cstdio>

namespace {

class Player final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
public:
    explicit Player(QString status)
        : m_status(std::move(status))
    {
        report();
    }
    QString playbackStatus() const { return m_status; }

public Q_SLOTS:
    void Play() { set(QStringLiteral("Playing")); }
    void Pause() { set(QStringLiteral("Paused")); }
    void PlayPause() { set(m_status == QStringLiteral("Playing") ? QStringLiteral("Paused") : QStringLiteral("Playing")); }

private:
    void set(const QString &status)
    {
        m_status = status;
        report();
    }
    void report() const
    {
        std::printf("status %s\n", qPrintable(m_status));
        std::fflush(stdout);
    }

    QString m_status;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Player player(QCoreApplication::arguments().contains(QStringLiteral("--stopped")) ? QStringLiteral("Stopped")
                                                                                      : QStringLiteral("Playing"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.ondrelfixture"))) {
        std::fprintf(stderr, "cannot register on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}

#include "MprisPlayerFixture.moc"
