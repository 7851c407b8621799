// A media player on the desktop's session bus for dictation's media-pause
// cases: org.mpris.MediaPlayer2.<name> (default "ondrelfixture", or
// "--name <name>"), playing from the start (or "--paused", "--stopped"),
// answering PlaybackStatus, Play, Pause and PlayPause. Prints "call <method>"
// for every call, "status <PlaybackStatus>" at start and after every change,
// and "ready" once its name is on the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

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
    void Play()
    {
        say(QStringLiteral("call Play"));
        set(QStringLiteral("Playing"));
    }
    void Pause()
    {
        say(QStringLiteral("call Pause"));
        set(QStringLiteral("Paused"));
    }
    void PlayPause()
    {
        say(QStringLiteral("call PlayPause"));
        set(m_status == QStringLiteral("Playing") ? QStringLiteral("Paused") : QStringLiteral("Playing"));
    }

private:
    void set(const QString &status)
    {
        m_status = status;
        report();
    }
    void report() const { say(QStringLiteral("status ") + m_status); }

    QString m_status;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype nameAt = arguments.indexOf(QStringLiteral("--name"));
    const QString name = nameAt > 0 && nameAt + 1 < arguments.size() ? arguments.at(nameAt + 1)
                                                                      : QStringLiteral("ondrelfixture");
    const QString status = arguments.contains(QStringLiteral("--stopped")) ? QStringLiteral("Stopped")
                           : arguments.contains(QStringLiteral("--paused")) ? QStringLiteral("Paused")
                                                                             : QStringLiteral("Playing");
    Player player(status);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + name)) {
        std::fprintf(stderr, "cannot register on the session bus\n");
        return 1;
    }
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "MprisPlayerFixture.moc"
