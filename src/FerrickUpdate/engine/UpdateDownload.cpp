/*
 * Performs one blocking libcurl request and delivers the body either to memory or to a new file.
 * Both fetch functions fill a Transfer and hand it to run, which checks the address, sets up the
 * handle and turns the outcome into a readable message. While easyPerform runs, libcurl calls
 * writeBody and onProgress on the same thread, and they share that Transfer. A failed fetch leaves
 * neither a partial body nor a partial file to the caller.
 */
#include "FerrickUpdate/engine/UpdateDownload.h"

#include "Platform/LoopbackHost.h"
#include "Platform/modules/CurlLibrary.h"

#include <QFile>

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <variant>

namespace ferrick::update::UpdateDownload {

namespace {

// What the callbacks and run share during one request. libcurl holds a raw pointer to it, so it
// must outlive easyPerform, as must the options it points to. With memory null, the body goes to
// fd.
struct Transfer {
    const Options *options = nullptr;
    QByteArray *memory = nullptr;
    int fd = -1;
    qint64 received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto &transfer = *static_cast<Transfer *>(user);
    const qint64 bytes = static_cast<qint64>(size * count);
    // The check comes before storing, so no byte beyond the limit is kept. With maxBytes 1000 and
    // 900 received, a block of 100 passes and one of 101 stops the transfer. The default limit of
    // 0 refuses any body that is not empty.
    if (transfer.received + bytes > transfer.options->maxBytes) {
        transfer.tooLarge = true;
        // Returning a count other than the one handed in makes libcurl end the transfer with a
        // general write error; the flag keeps the real reason.
        return 0;
    }
    if (transfer.memory) {
        transfer.memory->append(data, bytes);
    } else {
        qint64 written = 0;
        // write may take only part of the block or be interrupted by a signal, so the loop goes on
        // from the first unwritten byte.
        while (written < bytes) {
            const ssize_t n = ::write(transfer.fd, data + written, static_cast<size_t>(bytes - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                transfer.writeFailed = true;
                return 0;
            }
            written += n;
        }
    }
    transfer.received += bytes;
    return size * count;
}

int onProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto &transfer = *static_cast<Transfer *>(user);
    // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which run reports as
    // cancelled.
    if (transfer.options->cancelled && transfer.options->cancelled->load())
        return 1;
    if (transfer.options->progress)
        transfer.options->progress(static_cast<qint64>(now), static_cast<qint64>(total));
    return 0;
}

Result run(const QUrl &url, const Options &options, Transfer &transfer)
{
    if (!isAllowedUrl(url, options))
        return {false, QStringLiteral("The update address is not a secure (HTTPS) address.")};
    const std::variant<const platform::CurlFunctions *, QString> loaded = platform::CurlLibrary::functions();
    if (const QString *why = std::get_if<QString>(&loaded))
        return {false, QStringLiteral("The download could not start: %1.").arg(*why)};
    const platform::CurlFunctions &lib = *std::get<const platform::CurlFunctions *>(loaded);
    std::unique_ptr<CURL, void (*)(CURL *)> curl(lib.easyInit(), lib.easyCleanup);
    if (!curl)
        return {false, QStringLiteral("The download could not start.")};
    const QByteArray address = url.toEncoded();
    const bool http = url.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0;
    CURL *handle = curl.get();
    lib.easySetopt(handle, CURLOPT_URL, address.constData());
    lib.easySetopt(handle, CURLOPT_PROTOCOLS_STR, http ? "http" : "https");
    // A plain-HTTP request never follows a redirect; HTTPS follows only to HTTPS.
    lib.easySetopt(handle, CURLOPT_FOLLOWLOCATION, http ? 0L : 1L);
    lib.easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    lib.easySetopt(handle, CURLOPT_MAXREDIRS, 5L);
    lib.easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl copies string options, so the temporary byte array may go away after the call.
    if (!options.caFile.isEmpty())
        lib.easySetopt(handle, CURLOPT_CAINFO, QFile::encodeName(options.caFile).constData());
    // Loopback requests must reach this machine directly, even when a proxy is set in the
    // environment.
    if (platform::LoopbackHost::isLoopback(url.host()))
        lib.easySetopt(handle, CURLOPT_NOPROXY, "*");
    // Statuses of 400 and above become errors; otherwise a server's error page would count as the
    // body.
    lib.easySetopt(handle, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for timeouts, which would affect the whole process from a
    // worker thread.
    lib.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    lib.easySetopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    // Give up on a transfer that stalls below 1 byte/s for a minute.
    lib.easySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.easySetopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
    // Refuses early when the server announces too large a size; writeBody enforces the limit when
    // it announces none.
    lib.easySetopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    lib.easySetopt(handle, CURLOPT_USERAGENT, "Ondrel-Updater");
    lib.easySetopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    lib.easySetopt(handle, CURLOPT_WRITEDATA, &transfer);
    lib.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    lib.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    lib.easySetopt(handle, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = lib.easyPerform(handle);
    if (code == CURLE_OK)
        return {true, {}};
    // The flags come before the general codes, because a stop in writeBody reaches here only as a
    // write error.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return {false, QStringLiteral("The download is larger than announced.")};
    if (transfer.writeFailed)
        return {false, QStringLiteral("The download could not be saved.")};
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return {false, QStringLiteral("The download was cancelled.")};
    if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS)
        return {false, QStringLiteral("The update server redirected to an address that is not secure.")};
    return {false, QStringLiteral("The update server could not be reached (%1).")
                       .arg(QString::fromUtf8(lib.easyStrerror(code)))};
}

} // namespace

bool isAllowedUrl(const QUrl &url, const Options &options)
{
    // Addresses carrying a user name are refused whatever their scheme. Plain HTTP then needs both
    // the option and a loopback host, so http to localhost fails while allowLoopbackHttp is false.
    if (!url.isValid() || url.host().isEmpty() || !url.userName().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return true;
    return scheme == QStringLiteral("http") && options.allowLoopbackHttp && platform::LoopbackHost::isLoopback(url.host());
}

Result fetch(const QUrl &url, const Options &options, QByteArray &body)
{
    body.clear();
    Transfer transfer;
    transfer.options = &options;
    transfer.memory = &body;
    Result result = run(url, options, transfer);
    if (!result.ok)
        body.clear();
    return result;
}

Result fetchToFile(const QUrl &url, const Options &options, const QString &path)
{
    // Whatever stood at the path is removed first, and O_EXCL then insists on creating the file,
    // so an existing file or link is never written through.
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {false, QStringLiteral("The download could not be saved.")};
    Transfer transfer;
    transfer.options = &options;
    transfer.fd = fd;
    Result result = run(url, options, transfer);
    // fsync brings out late write errors before success is reported. An earlier error from run is
    // kept, as it names the first cause.
    if (::fsync(fd) != 0 && result.ok)
        result = {false, QStringLiteral("The download could not be saved.")};
    ::close(fd);
    if (!result.ok)
        ::unlink(name.constData());
    return result;
}

} // namespace ferrick::update::UpdateDownload
