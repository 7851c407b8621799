#pragma once

#include "FerrickSTT/ModelTransfer.h"

#include <QString>

namespace ferrick::stt {

/// Transfers over HTTPS only (redirects too) with libcurl, each on its own
/// thread, joined when the transfer object is released. Loopback addresses
/// never go through a proxy. An HTTP error status is a failure.
class CurlModelTransferFactory final : public ModelTransferFactory
{
public:
    /// `caBundle`: a file of trusted certificates used instead of the system's
    /// (tests serve a self-signed certificate); empty for the system's.
    explicit CurlModelTransferFactory(QString caBundle = {});

    std::unique_ptr<ModelTransfer> start(const QString &url, const QString &destination,
                                         ModelTransfer::Callbacks callbacks) override;

private:
    QString m_caBundle;
};

} // namespace ferrick::stt
