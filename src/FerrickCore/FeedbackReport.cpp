/*
 * Formats already collected facts as plain text and wraps them into a mailto URL. The address is
 * trimmed and checked first; subject and body are then encoded separately and joined, so the only
 * bare & and = in the query are its own delimiters. Nothing is sent or opened here.
 */
#include "FerrickCore/FeedbackReport.h"

namespace ferrick::core {

namespace {

/// Blanks and line breaks at either end removed (QString::trimmed also takes
/// other white space, which an address never legitimately carries).
QString trimmed(const QString &text)
{
    return text.trimmed();
}

/// Percent-encodes everything except ASCII letters, digits and - . _ ~ ! ' ( ) *,
/// so that & = ? + ; : @ $ , / # [ ] in a subject or body cannot end the value.
QByteArray encodeQueryValue(const QString &text)
{
    // Works on the UTF-8 bytes, so one character can become several escapes: an em dash turns into
    // %E2%80%94, a line feed into %0A.
    return text.toUtf8().toPercentEncoding(QByteArrayLiteral("!'()*"));
}

} // namespace

QString FeedbackReport::body() const
{
    QString text;
    text += QStringLiteral("\n\n");
    text += QString(14, QChar(0x2014)) + QLatin1Char('\n');
    text += QStringLiteral("Please describe what happened above this line.\n\n");
    text += QStringLiteral("Ondrel %1 (build %2)\n").arg(appVersion, buildNumber);
    text += QStringLiteral("Bundle: ") + bundleID + QLatin1Char('\n');
    text += QStringLiteral("System: ") + macOS + QStringLiteral(" \u00B7 ") + architecture + QStringLiteral(" \u00B7 ")
        + channel + QStringLiteral("\n\n");
    text += QStringLiteral("Permissions:\n");
    if (permissions.isEmpty())
        text += QStringLiteral("  none granted\n");
    for (const auto &field : permissions)
        text += QStringLiteral("  ") + field.label + QStringLiteral(": ") + field.value + QLatin1Char('\n');
    text += QStringLiteral("\nEnabled features:\n");
    if (features.isEmpty())
        text += QStringLiteral("  none\n");
    for (const auto &feature : features)
        text += QStringLiteral("  ") + feature + QLatin1Char('\n');
    if (!problems.isEmpty()) {
        text += QStringLiteral("\nProblems:\n");
        for (const auto &problem : problems)
            text += QStringLiteral("  ") + problem + QLatin1Char('\n');
    }
    return text;
}

std::optional<QUrl> FeedbackReport::mailtoURL(const QString &address, const QString &subject) const
{
    const QString to = trimmed(address);
    // Trimming has to come before this check: " @b.c" would otherwise pass, with the blank
    // counting as the part before the @.
    if (!isUsableAddress(to))
        return std::nullopt;
    const QByteArray query = "subject=" + encodeQueryValue(subject) + "&body=" + encodeQueryValue(body());
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes the address literally, so a % in it is data and not the start of an
    // escape.
    url.setPath(to, QUrl::DecodedMode);
    // The query is already encoded; StrictMode rejects malformed input instead of repairing it,
    // which the validity check below then catches.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool FeedbackReport::isUsableAddress(const QString &address)
{
    if (address.isEmpty() || address == QStringLiteral("REPLACE_WITH_FEEDBACK_EMAIL"))
        return false;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return false;
    // The search starts after the @, so a dot in front of it does not count: "a.b@host" has its @
    // at 3 and no later dot, hence false.
    return address.indexOf(QLatin1Char('.'), at + 1) >= 0;
}

} // namespace ferrick::core
