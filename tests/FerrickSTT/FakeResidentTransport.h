#pragma once

#include "FerrickSTT/ResidentTransport.h"

#include <QStringList>
#include <QtEndian>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace ferrick::stt {

/// A scripted worker: queued output lines, replies made up per frame, and a
/// record of the frames and terminations it saw. Reads never wait: when no line
/// is queued, readLine returns none at once (a time-out or, once stopped, the end).
class FakeResidentTransport final : public ResidentTransport
{
public:
    struct Frame {
        quint32 id;
        quint32 count;
    };

    std::deque<QString> lines {QStringLiteral("READY")};
    /// Lines to queue for each frame written; by default "<id>\thello world".
    std::function<QStringList(quint32 id, quint32 count)> respond = [](quint32 id, quint32) {
        return QStringList {QStringLiteral("%1\thello world").arg(id)};
    };
    bool running = true;
    bool acceptsWrites = true;
    bool exitsOnWrite = false;
    QString endedDiagnostics;
    std::optional<int> endedExitCode;

    std::vector<Frame> frames;
    int terminations = 0;

    bool isRunning() const override
    {
        std::lock_guard lock(m_mutex);
        return running;
    }
    bool write(const QByteArray &bytes) override
    {
        std::lock_guard lock(m_mutex);
        if (!running || !acceptsWrites)
            return false;
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        const Frame frame {qFromLittleEndian<quint32>(data), qFromLittleEndian<quint32>(data + 4)};
        frames.push_back(frame);
        if (exitsOnWrite) {
            running = false;
            return true;
        }
        if (respond) {
            for (const QString &line : respond(frame.id, frame.count))
                lines.push_back(line);
        }
        return true;
    }
    std::optional<QString> readLine(double) override
    {
        std::lock_guard lock(m_mutex);
        if (lines.empty())
            return std::nullopt;
        QString line = lines.front();
        lines.pop_front();
        return line;
    }
    void terminate() override
    {
        std::lock_guard lock(m_mutex);
        running = false;
        ++terminations;
    }
    QString diagnostics() const override
    {
        std::lock_guard lock(m_mutex);
        return running ? QString() : endedDiagnostics;
    }
    std::optional<int> exitCode() const override
    {
        std::lock_guard lock(m_mutex);
        return running ? std::nullopt : endedExitCode;
    }

private:
    mutable std::mutex m_mutex;
};

} // namespace ferrick::stt
