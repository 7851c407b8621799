#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSTT/ModelTransfer.h"
#include "FerrickSTT/NetworkWait.h"

#include <QString>

#include <memory>

namespace ferrick::platform {
class NetworkConnectivity;
}

namespace ferrick::stt {

/// Transfers over HTTPS only (redirects too) with libcurl, each on its own
/// thread, joined when the transfer object is released. Loopback addresses
/// never go through a proxy. An HTTP error status is a failure.
///
/// A transfer that cannot reach its server at all (the name does not resolve,
/// the connection is refused or is not answered) waits for the network
/// instead of failing, as long as it is not cancelled: it tries again after a
/// pause that doubles from `backoff.first` up to `backoff.longest`, holds off
/// while the network is known to be offline, and tries at once when `network`
/// reports it back. A server that took the connection and then sends nothing
/// for the stall time (during the handshake or the transfer) fails the
/// transfer with `timedOutText`, as does any other failure with its own text.
class CurlModelTransferFactory final : public ModelTransferFactory
{
public:
    static inline const QString timedOutText = QStringLiteral("The request timed out.");

    /// How long a connection may take to be made (the TLS handshake
    /// included), and how long a transfer may go without a byte.
    struct Limits {
        int connectSeconds = 30;
        int stallSeconds = 120;
    };

    struct Options {
        /// A file of trusted certificates used instead of the system's (tests
        /// serve a self-signed certificate); empty for the system's.
        QString caBundle;
        /// The system's network state; null: the pauses alone decide.
        std::shared_ptr<platform::NetworkConnectivity> network;
        NetworkWait::Backoff backoff;
        Limits limits;
    };

    /// Made and released on the main thread (it follows `network` there).
    explicit CurlModelTransferFactory(Options options);
    explicit CurlModelTransferFactory(QString caBundle = {});
    ~CurlModelTransferFactory() override;

    std::unique_ptr<ModelTransfer> start(const QString &url, const QString &destination,
                                         ModelTransfer::Callbacks callbacks) override;

private:
    Options m_options;
    std::shared_ptr<NetworkWait> m_wait;
    core::Subscription m_networkChanges;
};

} // namespace ferrick::stt
