/*
 * Runs the helper program as one long stream for reading and as separate short runs for commands.
 * Output chunks pass through the line buffer to the line callback, and the end of the stream goes
 * to the terminate callback. A generation number ties each stream's callbacks to the start() that
 * made them, so late ones are ignored. Commands share none of this state and work whether or not a
 * stream is running.
 */
#include "FerrickMedia/MprisAdapterReader.h"

#include "FerrickMedia/AdapterProcesses.h"
#include "Platform/Logger.h"

#include <QLocale>

#include <cmath>

namespace ferrick::media {

namespace {
const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.media"), QStringLiteral("reader"));
    return logger;
}
} // namespace

// Callbacks hold m_alive weakly. It expires with the reader, so one that arrives later finds
// nothing to call.
MprisAdapterReader::MprisAdapterReader(AdapterProcesses &processes,
                                       std::function<std::optional<QString>()> helperPath)
    : m_processes(processes)
    , m_helperPath(std::move(helperPath))
    , m_alive(std::make_shared<MprisAdapterReader *>(this))
{
}

MprisAdapterReader::~MprisAdapterReader()
{
    stop();
}

// The program comes first in the result and its arguments follow; callers split it with first()
// and mid(1).
std::optional<QStringList> MprisAdapterReader::adapterArgs(const QString &verb, const QStringList &extra) const
{
    const std::optional<QString> helper = m_helperPath ? m_helperPath() : std::nullopt;
    if (!helper) {
        log().error(QStringLiteral("media adapter resources missing — degrading to no-media"));
        return std::nullopt;
    }
    return QStringList{*helper, verb} + extra;
}

void MprisAdapterReader::start(std::function<void(const QString &)> onLine, std::function<void()> onTerminate)
{
    m_onLine = std::move(onLine);
    m_onTerminate = std::move(onTerminate);
    const std::optional<QStringList> args = adapterArgs(QStringLiteral("stream"), {QStringLiteral("--no-diff")});
    if (!args) {
        // A missing helper is reported as an ended reading, possibly before start() has returned.
        if (m_onTerminate)
            m_onTerminate();
        return;
    }
    // An unfinished line from an earlier stream must not be joined to the first bytes of this one.
    m_lineBuffer.clear();
    // The callbacks below keep this number and do nothing once the member has moved on.
    const quint64 generation = ++m_streamGeneration;
    const std::weak_ptr<MprisAdapterReader *> alive = m_alive;
    QString error;
    auto stream = m_processes.startStream(
        args->first(), args->mid(1),
        [alive, generation](const QByteArray &chunk) {
            const auto self = alive.lock();
            if (!self || (*self)->m_streamGeneration != generation)
                return;
            MprisAdapterReader &reader = **self;
            for (const QString &line : reader.m_lineBuffer.append(chunk))
                if (reader.m_onLine)
                    reader.m_onLine(line);
        },
        [alive, generation] {
            const auto self = alive.lock();
            if (self && (*self)->m_streamGeneration == generation)
                (*self)->streamEnded();
        },
        &error);
    // A failed launch also ends in onTerminate, so the caller has one path for every way reading
    // can end by itself.
    if (!stream) {
        log().error(QStringLiteral("failed to launch the media adapter: %1").arg(error));
        if (m_onTerminate)
            m_onTerminate();
        return;
    }
    m_stream = std::move(stream);
}

// The stream is dropped and the generation raised first, so isStreaming() is already false when
// onTerminate runs and late chunks are ignored.
void MprisAdapterReader::streamEnded()
{
    m_stream.reset();
    ++m_streamGeneration;
    if (m_onTerminate)
        m_onTerminate();
}

void MprisAdapterReader::stop()
{
    if (!m_stream)
        return;
    // Raised before terminate(), so an end reported because of it does not reach onTerminate.
    ++m_streamGeneration;
    m_stream->terminate();
    m_stream.reset();
}

int MprisAdapterReader::identifier(MediaCommand command)
{
    // The numbers are the helper's own and skip 3, so they cannot be replaced by the enum's order.
    switch (command) {
    case MediaCommand::Play:
        return 0;
    case MediaCommand::Pause:
        return 1;
    case MediaCommand::TogglePlayPause:
        return 2;
    case MediaCommand::NextTrack:
        return 4;
    case MediaCommand::PreviousTrack:
        break;
    }
    return 5;
}

QString MprisAdapterReader::speedText(double rate)
{
    QString text = QString::number(rate, 'g', QLocale::FloatingPointShortest);
    // A whole rate such as 2 prints as "2" and becomes "2.0". Text with an exponent, and infinity
    // or NaN, stays as it is.
    if (std::isfinite(rate) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<qint64> MprisAdapterReader::microseconds(double seconds)
{
    // 1.5 s gives 1500000. A product too large for a double becomes infinite and is refused by the
    // check below.
    const double micro = std::round(seconds * 1'000'000.0);
    // 2^63 is the first value a signed 64-bit count cannot hold.
    if (!std::isfinite(micro) || micro >= 9223372036854775808.0 || micro < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(micro);
}

std::optional<QString> MprisAdapterReader::failureReason(int status, const QString &errorText)
{
    if (status == 0)
        return std::nullopt;
    QString first;
    // Takes the first line that still has text once spaces and tabs are trimmed: status 2 with "\n
    // no player \n" gives "exit 2: no player".
    for (const QString &piece : errorText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype begin = 0, end = piece.size();
        while (begin < end && (piece.at(begin) == QLatin1Char(' ') || piece.at(begin) == QLatin1Char('\t')))
            ++begin;
        while (end > begin && (piece.at(end - 1) == QLatin1Char(' ') || piece.at(end - 1) == QLatin1Char('\t')))
            --end;
        if (end > begin) {
            first = piece.mid(begin, end - begin);
            break;
        }
    }
    if (first.isEmpty())
        return QStringLiteral("exit %1").arg(status);
    if (first.size() > 200)
        first = first.left(200) + QStringLiteral("…");
    // The error text goes in last, so a "%1" inside it is not taken for a place marker.
    return QStringLiteral("exit %1: %2").arg(status).arg(first);
}

// Starts a command and does not wait for it. The returned function only shows whether the launch
// worked; it is not kept, so stop() does not end a running command.
void MprisAdapterReader::run(const QString &verb, const QStringList &extra, const QString &description)
{
    const std::optional<QStringList> args = adapterArgs(verb, extra);
    if (!args)
        return;
    QString error;
    // The outcome handler captures the description alone, not the reader, so it needs no check
    // that the reader still exists.
    const std::function<void()> started = m_processes.runCommand(
        args->first(), args->mid(1), CommandLimits{commandTimeout, 0},
        [description](const AdapterCommandOutcome &outcome) {
            if (outcome.timedOut) {
                log().error(QStringLiteral("media command %1 failed: no answer within %2 s")
                                .arg(description)
                                .arg(commandTimeout));
                return;
            }
            // Without an exit status the process did not exit by itself; with status 0 there is no
            // reason and nothing is logged.
            const std::optional<QString> reason =
                outcome.exitStatus ? failureReason(*outcome.exitStatus, outcome.errorText)
                                   : std::optional<QString>(QStringLiteral("killed by a signal"));
            if (reason)
                log().error(QStringLiteral("media command %1 failed: %2").arg(description, *reason));
        },
        &error);
    if (!started)
        log().error(QStringLiteral("media command %1 could not launch: %2").arg(description, error));
}

void MprisAdapterReader::send(MediaCommand command)
{
    // The helper gets the number, while the log gets the readable name.
    run(QStringLiteral("send"), {QString::number(identifier(command))}, rawValue(command));
}

void MprisAdapterReader::raise()
{
    run(QStringLiteral("raise"), {}, QStringLiteral("raise"));
}

void MprisAdapterReader::setSpeed(double rate)
{
    const QString text = speedText(rate);
    run(QStringLiteral("speed"), {text}, QStringLiteral("speed ") + text);
}

void MprisAdapterReader::seek(double seconds)
{
    const std::optional<qint64> micro = microseconds(seconds);
    // Infinity, NaN and values out of range stop here, before a process is started. Negative
    // positions that fit are passed on.
    if (!micro) {
        log().error(QStringLiteral("media seek to %1 s not sent: not a position").arg(seconds));
        return;
    }
    run(QStringLiteral("seek"), {QString::number(*micro)}, QStringLiteral("seek %1µs").arg(*micro));
}

} // namespace ferrick::media
