#pragma once

#include "FerrickSTT/WhisperServing.h"

#include <QStringList>

#include <atomic>
#include <memory>

namespace ferrick::platform {
class ChildProcess;
}

namespace ferrick::stt {

class EngineProcessLauncher;

/// whisper-server on a loopback port chosen free at launch. Requests go through
/// libcurl straight to 127.0.0.1 (never a proxy); the calling thread waits in
/// slices of at most 0.25 s, so a stop or a dead process is noticed quickly.
/// The server counts as ready only once the health address answers 200 and the
/// listening socket on the port belongs to this process (another program may
/// have taken the port between the choice and the server's bind).
class ProcessWhisperServer final : public WhisperServing
{
public:
    /// Launches the program with "-m <model> --host 127.0.0.1 --port <free port>
    /// -t <threads> -bs 5 -bo 5 -nlp" and `extraArguments`; does not wait for
    /// readiness. Null when no port can be had or the launch fails.
    static std::shared_ptr<ProcessWhisperServer> start(const QString &executable, const QString &model, int threads,
                                                       const QStringList &extraArguments,
                                                       EngineProcessLauncher &launcher);
    static std::shared_ptr<ProcessWhisperServer> start(const QString &executable, const QString &model, int threads,
                                                       const QStringList &extraArguments = {});

    ~ProcessWhisperServer() override;

    bool isAlive() const override;
    bool waitUntilReady(double timeoutSeconds) override;
    WhisperServerReply infer(const QByteArray &wav, const QString &language, const std::optional<QString> &prompt,
                             double timeoutSeconds) override;
    void terminate() override;
    QString diagnostics() const override;
    bool lostItsPort() const override;

    int port() const { return m_port; }
    qint64 processId() const;

    /// The multipart body of a request (for tests).
    static QByteArray multipartBody(const QByteArray &boundary, const QByteArray &wav, const QString &language,
                                    const std::optional<QString> &prompt);

private:
    ProcessWhisperServer(std::shared_ptr<platform::ChildProcess> process, int port);

    struct Response;
    Response send(const QByteArray &path, const QByteArray *body, const QByteArray &contentType, double timeoutSeconds);
    bool ownsPort() const;

    std::shared_ptr<platform::ChildProcess> m_process;
    const int m_port;
    std::atomic<bool> m_stopped = false;
};

/// Whether process `pid` holds the socket listening on 127.0.0.1:`port`.
bool processListensOn(qint64 pid, int port);

} // namespace ferrick::stt
