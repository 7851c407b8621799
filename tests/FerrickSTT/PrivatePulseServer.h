#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/types.h>

namespace ferrick::testsupport {

/// A private PulseAudio server for one test, on its own runtime folder: a null
/// sink "spk" and a virtual source "mic" on its monitor, so whatever plays on
/// "spk" is heard by "mic", plus the modules given as "name arguments" lines.
/// Ended by its process id when destroyed.
class PrivatePulseServer
{
public:
    explicit PrivatePulseServer(const QStringList &extraModules = {});
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer &) = delete;
    PrivatePulseServer &operator=(const PrivatePulseServer &) = delete;

    bool isRunning() const { return m_pid > 0; }
    QString failure() const { return m_failure; }
    /// "unix:<runtime>/pulse/native".
    QString server() const { return m_server; }
    /// The environment a client of this server runs in.
    QProcessEnvironment clientEnvironment() const;

    /// Runs pactl against this server; its standard output, or an empty string
    /// with `ok` false when it failed.
    QString pactl(const QStringList &args, bool *ok = nullptr) const;
    /// The index of the loaded module whose line contains `needle`; -1 if none.
    int moduleIndex(const QString &needle) const;
    /// Plays `wavPath` on "spk" and waits until playback ends (deadline 60 s).
    bool play(const QString &wavPath) const;

    /// Ends the server at once, as a crash would.
    void kill();
    /// Ends the server and starts it again on the same socket; true when it runs.
    bool restart();

    /// True when tests must fail rather than skip without a server (CI=true).
    static bool isRequired();

private:
    void launch();
    void end();

    QStringList m_extraModules;
    QTemporaryDir m_runtime;
    pid_t m_pid = -1;
    QString m_server;
    QString m_failure;
};

/// Writes speech made by espeak-ng into `wavPath`; false when it is missing.
bool speakToWav(const QString &text, const QString &wavPath);

} // namespace ferrick::testsupport

#define ONDREL_REQUIRE_PULSE(server)                                                                                   \
    do {                                                                                                               \
        if (!(server).isRunning()) {                                                                                   \
            if (::ferrick::testsupport::PrivatePulseServer::isRequired())                                                  \
                FAIL() << "PulseAudio is required under CI: " << (server).failure().toStdString();                    \
            GTEST_SKIP() << "no PulseAudio: " << (server).failure().toStdString();                                     \
        }                                                                                                              \
    } while (false)

/// A speech program the case needs (espeak-ng, whisper-cli) is missing,
/// `why` says which: the case is skipped, or failed under CI, whose install
/// step provides them.
#define ONDREL_LACKS_SPEECH_PROGRAM(why)                                                                               \
    do {                                                                                                               \
        if (::ferrick::testsupport::PrivatePulseServer::isRequired())                                                  \
            FAIL() << why << " (required under CI)";                                                                   \
        GTEST_SKIP() << why;                                                                                           \
    } while (false)
