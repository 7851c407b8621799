#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ferrick::stt {

/// One running transfer of a published file into a local file.
class ModelTransfer
{
public:
    struct Result {
        enum class Kind { Arrived, Cancelled, Failed };
        Kind kind = Kind::Failed;
        /// A readable reason for Failed.
        QString error;
    };
    struct Callbacks {
        /// Bytes so far and the total the server announced (0 when it gave none).
        /// Called on the transfer's own thread.
        std::function<void(qint64 received, qint64 total)> progress;
        /// Called once, on the transfer's own thread, when it has ended.
        std::function<void(const Result &)> finished;
    };

    virtual ~ModelTransfer() = default;
    /// Stops the transfer; `finished` then reports Cancelled unless it ended first.
    virtual void cancel() = 0;
};

/// Starts transfers. The live one fetches over HTTPS with libcurl.
class ModelTransferFactory
{
public:
    virtual ~ModelTransferFactory() = default;
    /// Fetches `url` into `destination`, a new file (created exclusively, mode 0600).
    virtual std::unique_ptr<ModelTransfer> start(const QString &url, const QString &destination,
                                                 ModelTransfer::Callbacks callbacks) = 0;
};

} // namespace ferrick::stt
