/*
 * Writes the texts shown for now playing and decides whether skipping is offered. The glance line
 * is built whole, measured in grapheme clusters and shortened only when it is too long. Positions
 * become minutes and seconds, with a separate path for values no 64-bit integer can hold. The skip
 * check is a plain lookup in a fixed set of ids.
 */
#include "FerrickMedia/MediaGlanceFormatter.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <set>

namespace ferrick::media {

namespace {

// The boundaries of the characters people see (grapheme clusters).
QList<qsizetype> graphemeEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at 0, so the first boundary is the end of the first cluster; -1 after the
    // last one ends the loop. "♪ A" gives 1, 2, 3, and an empty text gives an empty list.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.append(at);
    return ends;
}

} // namespace

QString MediaGlanceFormatter::glance(const TrackInfo &track) const
{
    QString text = QStringLiteral("♪ ") + track.title;
    if (!track.artist.isEmpty())
        text += QStringLiteral(" · ") + track.artist;
    const QList<qsizetype> ends = graphemeEnds(text);
    // A limit below 1 switches cutting off.
    if (ends.size() <= maxGlance || maxGlance < 1)
        return text;
    // The ellipsis takes one place, so with a limit of 60 the cut falls at ends.at(58), the end of
    // the 59th cluster. A limit of 1 leaves the ellipsis alone.
    return text.left(maxGlance > 1 ? ends.at(maxGlance - 2) : 0) + QStringLiteral("…");
}

QString MediaGlanceFormatter::timecode(double seconds)
{
    if (!std::isfinite(seconds) || !(seconds > 0))
        return QStringLiteral("0:00");
    // Beyond what a 64-bit count holds the minutes are written from the double.
    const double whole = std::floor(seconds);
    // The bound lies just under 2^63, because casting a larger double to qint64 is undefined.
    if (whole >= 9.2e18) {
        const double minutes = std::floor(whole / 60);
        return QString::number(minutes, 'f', 0) + QStringLiteral(":") +
               QStringLiteral("%1").arg(static_cast<int>(std::fmod(whole, 60)), 2, 10, QLatin1Char('0'));
    }
    const auto n = static_cast<qint64>(whole);
    // 125.9 becomes 125 and gives "2:05"; 3725 gives "62:05".
    return QString::number(n / 60) + QStringLiteral(":") + QStringLiteral("%1").arg(n % 60, 2, 10, QLatin1Char('0'));
}

bool MediaTransportCapability::supportsSkip(const QString &bundleIdentifier)
{
    // Web browsers' desktop ids: their media sessions only play and pause the page.
    static const std::set<QString> browsers{
        QStringLiteral("firefox"),        QStringLiteral("firefox-esr"),   QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("google-chrome"),  QStringLiteral("chromium"),      QStringLiteral("chromium-browser"),
        QStringLiteral("org.chromium.Chromium"), QStringLiteral("com.google.Chrome"),
        QStringLiteral("microsoft-edge"), QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser"),
        QStringLiteral("opera"),          QStringLiteral("vivaldi-stable"), QStringLiteral("com.vivaldi.Vivaldi"),
    };
    // The match is exact and case-sensitive; an id outside the set, even an empty one, counts as
    // able to skip.
    return browsers.count(bundleIdentifier) == 0;
}

} // namespace ferrick::media
