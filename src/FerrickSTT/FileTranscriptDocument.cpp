/*
 * Builds the title, note text and progress lines for a transcribed file from its arguments alone;
 * noteText() rests on titleLine(), both progress lines on clock().
 */
#include "FerrickSTT/FileTranscriptDocument.h"

#include <cmath>

namespace ferrick::stt::FileTranscriptDocument {

QString titleLine(const QString &filename)
{
    const QString trimmed = filename.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Transcription");
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "a.tar.gz" gives "a.tar". A name such as ".wav" leaves an
    // empty stem, so the full name is used.
    const QString stem = dot > 0 ? trimmed.left(dot) : (dot == 0 ? QString() : trimmed);
    return stem.isEmpty() ? trimmed : stem;
}

QString noteText(const QString &filename, const QString &transcript)
{
    const QString body = transcript.trimmed();
    return body.isEmpty() ? titleLine(filename) : titleLine(filename) + QStringLiteral("\n\n") + body;
}

QString clock(double seconds)
{
    // Fractions are cut, not rounded: 3599.9 shows "59:59", and 3661 shows "1:01:01". Non-finite
    // input counts as 0.
    const long long t = std::isfinite(seconds) && seconds > 0 ? (long long)(std::trunc(seconds)) : 0;
    if (t < 3600)
        return QStringLiteral("%1:%2").arg(t / 60).arg(t % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(t / 3600)
        .arg((t % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(t % 60, 2, 10, QLatin1Char('0'));
}

QString decodingLine(double secondsDecoded)
{
    return QStringLiteral("\u2913 Reading ") + clock(secondsDecoded) + QStringLiteral("\u2026");
}

QString transcribingLine(double audioSeconds)
{
    return QStringLiteral("\u2913 Transcribing ") + clock(audioSeconds) + QStringLiteral("\u2026");
}

} // namespace ferrick::stt::FileTranscriptDocument
