#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace ferrick::media::adapter {

/// The artwork of the art address the stream shows now, fetched once while the
/// address stays. Only that one is kept: a player that changes its address for
/// every track (or every second) leaves nothing behind.
class CurrentArt final
{
public:
    /// Reads an address; nullopt when it gives no art.
    using Fetch = std::function<std::optional<QByteArray>(const QString &address)>;

    explicit CurrentArt(Fetch fetch);

    /// The art of `address`, fetched only when it differs from the last one
    /// asked for (a failed fetch is kept too, so it is not tried on every line).
    /// An empty address gives none and forgets what was kept.
    const std::optional<QByteArray> &artOf(const QString &address);

    /// How many bytes of art are kept.
    qsizetype keptBytes() const;

private:
    Fetch m_fetch;
    QString m_address;
    std::optional<QByteArray> m_art;
};

} // namespace ferrick::media::adapter
