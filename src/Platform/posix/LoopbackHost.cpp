/*
 * Tells from the text alone whether a host means this machine; nothing is resolved, so every name
 * but "localhost" is refused.
 */
#include "Platform/LoopbackHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace ferrick::platform {

bool LoopbackHost::isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString literal = host;
    // URLs bracket IPv6 literals: "[::1]" becomes "::1".
    if (literal.startsWith(u'[') && literal.endsWith(u']'))
        literal = literal.mid(1, literal.size() - 2);
    const QByteArray text = literal.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

} // namespace ferrick::platform
