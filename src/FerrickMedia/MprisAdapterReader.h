#pragma once

#include "FerrickMedia/AdapterProcesses.h"
#include "FerrickMedia/MediaLineBuffer.h"
#include "FerrickMedia/MediaReading.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::media {

/// Now playing through Ondrel's helper `mpris-adapter`: one long-running
/// `stream --no-diff` whose standard output carries a line per change, and one
/// short run per command (`send`, `seek`, `speed`), whose outcome only reaches
/// the log ("app.ferrick.media", "reader"). A command still running after 5 s
/// is ended and logged as failed. Main thread.
class MprisAdapterReader final : public MediaReading
{
public:
    static constexpr qint64 lineCap = 4 * 1024 * 1024;
    static constexpr double commandTimeout = 5;

    /// `helperPath` finds the helper each time it is needed; none when it is missing.
    MprisAdapterReader(AdapterProcesses &processes, std::function<std::optional<QString>()> helperPath);
    ~MprisAdapterReader() override;

    void start(std::function<void(const QString &)> onLine, std::function<void()> onTerminate) override;
    void stop() override;
    void send(MediaCommand command) override;
    void setSpeed(double rate) override;
    void seek(double seconds) override;
    /// Brings the shown player's window forward (MPRIS Raise).
    void raise();

    bool isStreaming() const { return m_stream != nullptr; }

    /// The helper's verb "send" identifier of a command: 0, 1, 2, 4, 5.
    static int identifier(MediaCommand command);
    /// The rate as the shortest text that reads back the same, with a fraction ("1.5", "2.0").
    static QString speedText(double rate);
    /// The seconds as whole microseconds, halves away from zero; none when not
    /// finite or beyond a 64-bit count.
    static std::optional<qint64> microseconds(double seconds);
    /// None for exit status 0; else "exit N" and ": " the first non-blank line
    /// of standard error (trimmed, cut to 200 characters and "…").
    static std::optional<QString> failureReason(int status, const QString &errorText);

private:
    std::optional<QStringList> adapterArgs(const QString &verb, const QStringList &extra) const;
    void run(const QString &verb, const QStringList &extra, const QString &description);
    void streamEnded();

    AdapterProcesses &m_processes;
    std::function<std::optional<QString>()> m_helperPath;
    std::unique_ptr<AdapterProcesses::Stream> m_stream;
    MediaLineBuffer m_lineBuffer{lineCap};
    std::function<void(const QString &)> m_onLine;
    std::function<void()> m_onTerminate;
    std::shared_ptr<MprisAdapterReader *> m_alive;
    quint64 m_streamGeneration = 0;
};

} // namespace ferrick::media
