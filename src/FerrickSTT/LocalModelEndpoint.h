#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ferrick::stt {

/// Where the local language model service listens: an http(s) address on
/// this computer's loopback interface. The transcript is sent there, so an
/// address that could leave the computer is never accepted.
class LocalModelEndpoint
{
public:
    /// The preference that names the address.
    static QString preferenceKey() { return QStringLiteral("ferrick.stt.cleanupEndpoint"); }
    /// The address used while the preference is not set.
    static QString defaultAddress() { return QStringLiteral("http://127.0.0.1:8080"); }

    /// The endpoint of `address`: scheme http or https, a loopback IP address
    /// (127.0.0.0/8, ::1) or "localhost" (taken as 127.0.0.1, so no name
    /// lookup can point it elsewhere), no user name, query or fragment. A
    /// trailing "/v1" is dropped. None for anything else.
    static std::optional<LocalModelEndpoint> parse(const QString &address);
    /// The default address, or `stored` when it is set (non-empty); none when
    /// the stored address is refused.
    static std::optional<LocalModelEndpoint> fromPreference(const QString &stored);

    /// The URL of `path` ("/v1/models") under this endpoint.
    QUrl url(const QString &path) const;
    QString address() const { return m_base.toString(); }

    bool operator==(const LocalModelEndpoint &) const = default;

private:
    explicit LocalModelEndpoint(QUrl base)
        : m_base(std::move(base))
    {
    }

    QUrl m_base;
};

} // namespace ferrick::stt
