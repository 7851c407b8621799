#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace ferrick::stt {

/// The outcome of one transcription request to a Whisper server.
struct WhisperServerReply {
    struct Answer {
        QString text;
        /// The language as the server wrote it (a name such as "english").
        std::optional<QString> language;
        bool operator==(const Answer &) const = default;
    };
    struct Failed {
        QString reason;
        bool operator==(const Failed &) const = default;
    };
    struct Died {
        bool operator==(const Died &) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut &) const = default;
    };
    std::variant<Answer, Failed, Died, TimedOut> value;

    static WhisperServerReply answer(QString text, std::optional<QString> language)
    {
        return {Answer {std::move(text), std::move(language)}};
    }
    static WhisperServerReply failed(QString reason) { return {Failed {std::move(reason)}}; }
    static WhisperServerReply died() { return {Died {}}; }
    static WhisperServerReply timedOut() { return {TimedOut {}}; }
    bool operator==(const WhisperServerReply &) const = default;
};

/// One running Whisper server. Every call but terminate() blocks its caller.
class WhisperServing
{
public:
    virtual ~WhisperServing() = default;
    /// Not stopped and the process still runs.
    virtual bool isAlive() const = 0;
    /// Polls the health address until it answers 200 (and the server is ours),
    /// the process ends, the server is stopped or `timeoutSeconds` pass.
    virtual bool waitUntilReady(double timeoutSeconds) = 0;
    /// Sends one recording; `language` is a code or "auto".
    virtual WhisperServerReply infer(const QByteArray &wav, const QString &language,
                                     const std::optional<QString> &prompt, double timeoutSeconds) = 0;
    /// Stops the process (SIGTERM, SIGKILL 2 s later); any thread, any number of times.
    virtual void terminate() = 0;
    /// Empty while running; "exit N" or "killed by signal N", then the stderr tail.
    virtual QString diagnostics() const = 0;
    /// True when the process ended because its port was taken by another program.
    virtual bool lostItsPort() const = 0;
};

} // namespace ferrick::stt
