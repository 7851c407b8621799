/*
 * Turns an address text into a base URL limited to loopback hosts and builds request URLs on it.
 * fromPreference() goes through parse() too, so the default address passes the same checks as a
 * stored one.
 */
#include "FerrickSTT/LocalModelEndpoint.h"

#include "Platform/LoopbackHost.h"

namespace ferrick::stt {

std::optional<LocalModelEndpoint> LocalModelEndpoint::parse(const QString &address)
{
    QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString host = url.host();
    if (!platform::LoopbackHost::isLoopback(host))
        return std::nullopt;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QStringLiteral("127.0.0.1"));
    QString path = url.path();
    // Slashes go first so that "/v1/" is recognised as well: "/api/v1/" becomes "/api", and url()
    // can append "/v1/models" without doubling the version.
    while (path.endsWith(u'/'))
        path.chop(1);
    if (path.endsWith(QLatin1String("/v1")))
        path.chop(3);
    url.setPath(path);
    url.setScheme(scheme);
    return LocalModelEndpoint(url);
}

std::optional<LocalModelEndpoint> LocalModelEndpoint::fromPreference(const QString &stored)
{
    return parse(stored.trimmed().isEmpty() ? defaultAddress() : stored);
}

QUrl LocalModelEndpoint::url(const QString &path) const
{
    QUrl url = m_base;
    url.setPath(m_base.path() + path);
    return url;
}

} // namespace ferrick::stt
