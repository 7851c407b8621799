/*
 * Downloads a model file over HTTPS with libcurl, one thread per transfer. The thread creates the
 * destination file, runs attempts until one reaches the server, the wait gives up or the transfer
 * is cancelled, then closes the file and reports one final result. Attempts that never reached a
 * server are repeated after a wait that a change of network can influence. The factory owns that
 * wait, shares it with its transfers and passes network changes on to it.
 */
#include "FerrickSTT/CurlModelTransfer.h"

#include "Platform/Logger.h"
#include "Platform/NetworkConnectivity.h"
#include "Platform/modules/CurlLibrary.h"

#include <QFile>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

namespace ferrick::stt {

namespace {

// A transfer that moves less than one byte a second for its stall time has stalled.
constexpr long lowSpeedBytes = 1;
// Least time between two progress reports during a transfer; the last report after success ignores
// it.
constexpr auto progressInterval = std::chrono::milliseconds(100);

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("stt.models"));
    return logger;
}

/// The server could not be reached at all: no name, no connection, no answer
/// to the connection attempt. Such an attempt is repeated once the network
/// allows. A server that took the connection and then sent nothing was
/// reached: that transfer has stalled.
bool isUnreachable(CURLcode code, long responseCode, curl_off_t received, bool connected)
{
    // A response code or a single received byte proves that a server answered, whatever error
    // followed.
    if (responseCode != 0 || received > 0)
        return false;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return true;
    // libcurl uses this one code both for a connection that was not made in time and for a stall
    // later on, so the connection state has to decide.
    case CURLE_OPERATION_TIMEDOUT:
        return !connected;
    default:
        return false;
    }
}

// One download and the thread that runs it. Both callbacks are called on that thread, so a
// receiver must pass the news on to its own thread if it needs to.
class CurlModelTransfer final : public ModelTransfer
{
public:
    CurlModelTransfer(QString url, QString destination, QString caBundle, std::shared_ptr<NetworkWait> wait,
                      NetworkWait::Backoff backoff, CurlModelTransferFactory::Limits limits, Callbacks callbacks)
        : m_url(url.toStdString())
        , m_destination(std::move(destination))
        , m_caBundle(caBundle.toStdString())
        , m_wait(std::move(wait))
        , m_backoff(backoff)
        , m_limits(limits)
        , m_callbacks(std::move(callbacks))
        , m_thread([this] { run(); })
    {
    }

    ~CurlModelTransfer() override
    {
        // Cancelling first keeps the join from waiting for the whole download. The object must not
        // be destroyed from its own callbacks, because a thread cannot join itself.
        cancel();
        m_thread.join();
    }

    void cancel() override
    {
        // The flag is set before the poke, so a retry wait that wakes up finds it already set. A
        // running transfer notices it at the next progress call.
        m_cancelled = true;
        m_wait->poke();
    }

private:
    // Called by libcurl for each block of data. A return value other than the block's size ends
    // the transfer, so short writes are continued here until the block is complete.
    static size_t write(char *data, size_t size, size_t count, void *self)
    {
        auto *transfer = static_cast<CurlModelTransfer *>(self);
        const size_t total = size * count;
        size_t done = 0;
        while (done < total) {
            const ssize_t n = ::write(transfer->m_fd, data + done, total - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Remembered apart from libcurl's code, so that perform does not treat a local
                // disk error as an unreachable server.
                transfer->m_writeFailed = true;
                return 0; // libcurl ends the transfer with a write error
            }
            done += static_cast<size_t>(n);
        }
        return total;
    }

    static int progress(void *self, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
    {
        auto *transfer = static_cast<CurlModelTransfer *>(self);
        // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which run reports as
        // cancelled.
        if (transfer->m_cancelled)
            return 1;
        const auto now = std::chrono::steady_clock::now();
        // Reports need a changed byte count as well as the interval, so a stalled transfer stays
        // quiet. The initial -1 differs from 0, which lets a first report of 0 bytes through.
        if (received != transfer->m_lastReported && now - transfer->m_lastReport >= progressInterval) {
            transfer->m_lastReport = now;
            transfer->m_lastReported = received;
            if (transfer->m_callbacks.progress)
                transfer->m_callbacks.progress(received, total);
        }
        return 0;
    }

    void finish(Result::Kind kind, QString error = {})
    {
        if (m_callbacks.finished)
            m_callbacks.finished({kind, std::move(error)});
    }

    // Body of the thread. Each way out calls finish once, and after the file has been opened it is
    // closed before that call, so the receiver does not meet a file still being written.
    void run()
    {
        const std::variant<const platform::CurlFunctions *, QString> curl = platform::CurlLibrary::functions();
        if (const QString *why = std::get_if<QString>(&curl)) {
            finish(Result::Kind::Failed, QStringLiteral("Downloads are not available: %1.").arg(*why));
            return;
        }
        m_curl = std::get<const platform::CurlFunctions *>(curl);
        const QByteArray path = QFile::encodeName(m_destination);
        // An existing file or a symbolic link at this path makes the open fail instead of being
        // overwritten or followed. The file is not removed here when the download later fails or
        // is cancelled.
        m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            finish(Result::Kind::Failed, QStringLiteral("could not create the download file: %1")
                                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        Attempt attempt;
        for (int failures = 1;; ++failures) {
            // Read before the attempt and handed to the wait afterwards, so that a return of the
            // network during the attempt is not lost between the two.
            const std::uint64_t returns = m_wait->returns();
            attempt = perform();
            // Success, cancellation and errors from a server that was reached all end the loop;
            // attempt keeps the outcome for the checks below.
            if (m_cancelled || !attempt.unreachable)
                break;
            // Nothing was written; the next attempt starts the file afresh.
            if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
                break;
            // Logged for the first failure alone, since the loop may go round many times.
            if (failures == 1)
                log().info(QStringLiteral("model download waits for the network: %1").arg(attempt.error));
            // The delay is chosen from the number of failures so far. When the wait returns false,
            // the last attempt's error becomes the result, unless the transfer was cancelled.
            if (!m_wait->waitForRetry(NetworkWait::delay(m_backoff, failures), returns,
                                      [this] { return m_cancelled.load(); }))
                break;
        }
        // Some file systems report a write error as late as close, so its result decides whether
        // the download counts as complete.
        const bool closed = ::close(m_fd) == 0;

        // A cancel that comes after the transfer has succeeded does not undo it: with CURLE_OK the
        // result is still Arrived.
        if (attempt.code == CURLE_ABORTED_BY_CALLBACK || (m_cancelled && attempt.code != CURLE_OK)) {
            finish(Result::Kind::Cancelled);
            return;
        }
        if (attempt.code != CURLE_OK) {
            finish(Result::Kind::Failed, attempt.error);
            return;
        }
        if (!closed || m_writeFailed) {
            finish(Result::Kind::Failed, QStringLiteral("could not write the download"));
            return;
        }
        // Sent without regard to the interval, so the receiver sees the final size. libcurl gives
        // -1 for an unknown length, which is passed on as 0.
        if (m_callbacks.progress)
            m_callbacks.progress(attempt.received, attempt.total < 0 ? 0 : attempt.total);
        finish(Result::Kind::Arrived);
    }

    // What one attempt leaves for run. The code starts as a failure, so an attempt that was not
    // filled in cannot pass for a success.
    struct Attempt {
        CURLcode code = CURLE_FAILED_INIT;
        QString error;
        bool unreachable = false;
        curl_off_t received = 0;
        curl_off_t total = 0;
    };

    // Makes one attempt with a fresh libcurl handle, so no option or connection carries over from
    // a failed one. It blocks until the transfer ends; data and progress come back through the two
    // static callbacks.
    Attempt perform()
    {
        const platform::CurlFunctions &lib = *m_curl;
        CURL *curl = lib.easyInit();
        if (!curl)
            return {CURLE_FAILED_INIT, QStringLiteral("could not start the transfer")};
        // libcurl writes into this buffer while the handle exists, so it must outlive the cleanup
        // below. It starts zeroed so that an empty text can be recognised.
        char errorText[CURL_ERROR_SIZE] = {};
        lib.easySetopt(curl, CURLOPT_URL, m_url.c_str());
        // The limit is set for the first address and for redirects separately, because a redirect
        // could otherwise lead to another protocol.
        lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        lib.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        lib.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        lib.easySetopt(curl, CURLOPT_MAXREDIRS, 10L);
        // Turns HTTP statuses of 400 and above into errors, so an error page is not saved as the
        // model. Such a failure has a response code and is therefore not retried.
        lib.easySetopt(curl, CURLOPT_FAILONERROR, 1L);
        // Keeps libcurl from using signals for time-outs, which does not work well in a program
        // with several threads.
        lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        lib.easySetopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        // The connection phase (the TLS handshake included) and any stretch of
        // the transfer without a byte are each bounded.
        lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_limits.connectSeconds));
        // Together with the next option this ends a transfer that stays below the limit for
        // stallSeconds in a row; a slow download that keeps moving goes on.
        lib.easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytes);
        lib.easySetopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_limits.stallSeconds));
        lib.easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
        lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, &CurlModelTransfer::write);
        lib.easySetopt(curl, CURLOPT_WRITEDATA, this);
        // libcurl leaves the progress function uncalled by default, and without it a cancel would
        // go unnoticed during a transfer.
        lib.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        lib.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlModelTransfer::progress);
        lib.easySetopt(curl, CURLOPT_XFERINFODATA, this);
        if (!m_caBundle.empty())
            lib.easySetopt(curl, CURLOPT_CAINFO, m_caBundle.c_str());
        Attempt attempt;
        attempt.code = lib.easyPerform(curl);
        // The details must be read before easyCleanup, which frees the handle.
        lib.easyGetinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &attempt.received);
        lib.easyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &attempt.total);
        long responseCode = 0;
        lib.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
        // The connection's local port is known once the server took the
        // connection, also when the TLS handshake then timed out (the connect
        // time is not recorded until the handshake ends).
        long localPort = 0;
        lib.easyGetinfo(curl, CURLINFO_LOCAL_PORT, &localPort);
        lib.easyCleanup(curl);
        const bool connected = localPort > 0;
        attempt.unreachable = attempt.code != CURLE_OK && !m_writeFailed
            && isUnreachable(attempt.code, responseCode, attempt.received, connected);
        // A stall gets a fixed text. Other errors use libcurl's detailed message, or its general
        // one for the code when the buffer stayed empty.
        if (attempt.code == CURLE_OPERATION_TIMEDOUT && !attempt.unreachable)
            attempt.error = CurlModelTransferFactory::timedOutText;
        else if (attempt.code != CURLE_OK)
            attempt.error = QString::fromUtf8(errorText[0] ? errorText : lib.easyStrerror(attempt.code));
        return attempt;
    }

    const std::string m_url;
    const QString m_destination;
    const std::string m_caBundle;
    const std::shared_ptr<NetworkWait> m_wait;
    const NetworkWait::Backoff m_backoff;
    const CurlModelTransferFactory::Limits m_limits;
    const Callbacks m_callbacks;
    // Atomic because cancel may come from another thread; the plain fields below are used by the
    // transfer's thread alone.
    std::atomic<bool> m_cancelled = false;
    const platform::CurlFunctions *m_curl = nullptr;
    int m_fd = -1;
    bool m_writeFailed = false;
    std::chrono::steady_clock::time_point m_lastReport {};
    curl_off_t m_lastReported = -1;
    std::thread m_thread; // last: starts once the rest exists
};

} // namespace

CurlModelTransferFactory::CurlModelTransferFactory(Options options)
    : m_options(std::move(options))
    , m_wait(std::make_shared<NetworkWait>(m_options.network ? m_options.network->reachability()
                                                             : platform::NetworkReachability::Unknown))
{
    // Without a network source nothing is subscribed, and the wait keeps the Unknown state it was
    // given.
    if (!m_options.network)
        return;
    platform::NetworkConnectivity *network = m_options.network.get();
    // The handler shares ownership of the wait but holds the network by plain pointer; m_options
    // is what refers to its owner here.
    m_networkChanges = network->changed.connect([wait = m_wait, network] {
        wait->networkChanged(network->reachability());
    });
}

CurlModelTransferFactory::CurlModelTransferFactory(QString caBundle)
    : CurlModelTransferFactory(Options{std::move(caBundle), nullptr, {}})
{
}

CurlModelTransferFactory::~CurlModelTransferFactory() = default;

std::unique_ptr<ModelTransfer> CurlModelTransferFactory::start(const QString &url, const QString &destination,
                                                               ModelTransfer::Callbacks callbacks)
{
    // The thread starts inside the constructor, so callbacks can arrive before this function has
    // returned. Each transfer shares ownership of the wait, which therefore stays alive if the
    // factory goes first.
    return std::make_unique<CurlModelTransfer>(url, destination, m_options.caBundle, m_wait, m_options.backoff,
                                               m_options.limits, std::move(callbacks));
}

} // namespace ferrick::stt
