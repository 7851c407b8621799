#include "FerrickUpdate/UpdatePolicy.h"

#include <QByteArray>

namespace ferrick::update::UpdatePolicy {

bool automaticChecksAllowed(DistributionChannel channel)
{
    return channel == DistributionChannel::Direct;
}

bool shouldAutoCheck(DistributionChannel channel, bool userEnabled, std::optional<double> lastCheck, double now,
                     double minInterval)
{
    if (!automaticChecksAllowed(channel) || !userEnabled)
        return false;
    if (!lastCheck)
        return true;
    const double elapsed = now - *lastCheck;
    // A negative interval means the clock went back; waiting for it to catch
    // up could stop checks for years.
    return elapsed < 0 || elapsed >= minInterval;
}

DistributionChannel distributionChannel(const QString &bundlePath)
{
    return bundlePath.isEmpty() ? DistributionChannel::Unknown : DistributionChannel::Direct;
}

bool isUsableEdDSAPublicKey(const std::optional<QString> &key)
{
    if (!key || key->isEmpty() || *key == QStringLiteral("REPLACE_WITH_SUPublicEDKey"))
        return false;
    // toLatin1 turns anything outside Latin-1 into "?", which strict decoding rejects.
    const auto decoded = QByteArray::fromBase64Encoding(
        key->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.decoded.size() == 32;
}

} // namespace ferrick::update::UpdatePolicy
