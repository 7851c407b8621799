/*
 * Runs whisper-server as a child process on a loopback port and sends it recordings over HTTP with
 * libcurl. start() picks the port and launches the process, waitUntilReady() polls until that very
 * process answers there, and infer() then posts audio and reads the JSON answer. Both go through
 * send(), which works in short slices and checks isAlive() between them. terminate() sets
 * m_stopped, so a request in progress ends as Died at its next check instead of using up its time
 * limit.
 */
#include "FerrickSTT/ProcessWhisperServer.h"

#include "FerrickSTT/EngineProcessLauncher.h"
#include "Platform/ChildProcess.h"
#include "Platform/Logger.h"
#include "Platform/modules/CurlLibrary.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace ferrick::stt {

namespace {

// Upper bound for one wait inside send() and the minimum spacing of the health checks, so it also
// limits how late the end of the server is noticed.
constexpr double sliceSeconds = 0.25;

// Seconds on the steady clock, which wall clock changes do not move. Only differences between two
// values mean anything.
double uptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// A port the system hands out for 127.0.0.1 at this moment; none when no
/// socket can be had.
std::optional<int> freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose a free port; getsockname() then reads back which one it
    // was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    std::optional<int> port;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    // The socket is closed by now, so the port is not reserved and another program can bind it
    // before the server does. ownsPort() and lostItsPort() exist to notice that.
    return port;
}

// libcurl may call this several times for one body. Returning anything other than the number of
// bytes offered would make it abort the transfer.
size_t appendBody(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

} // namespace

struct ProcessWhisperServer::Response {
    enum class Kind { Response, Failed, Died, TimedOut };
    // Failed is the default, so an early return in send() only has to fill in the reason. body and
    // status are set for Kind::Response alone.
    Kind kind = Kind::Failed;
    QByteArray body;
    long status = 0;
    QString failure;
};

// Works in two steps: it collects the inodes of sockets listening on the port, then looks for one
// of them among the open descriptors of the process. If either the table or the descriptor folder
// cannot be read, the answer is false.
bool processListensOn(qint64 pid, int port)
{
    // Listening sockets on the port, from the kernel's table: "0100007F:PPPP" is
    // 127.0.0.1, "00000000:PPPP" any address; state 0A is LISTEN.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table writes ports as four upper-case hex digits, so 8080 becomes "1F90" and 80 becomes
    // "0050".
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    std::set<QByteArray> inodes;
    table.readLine(); // the header
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // After splitting, field 1 is the local address, field 3 the state and field 9 the inode.
        if (fields.size() < 10 || fields.at(3) != "0A")
            continue;
        const QByteArray &local = fields.at(1);
        if (local == "0100007F:" + portHex || local == "00000000:" + portHex)
            inodes.insert(fields.at(9));
    }
    if (inodes.empty())
        return false;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    // QDir::System is needed because these links lead to sockets, which QDir otherwise leaves out.
    for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(descriptors.filePath(name));
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        // readlink() adds no terminating zero, so the length it returns is used. A descriptor
        // closed since the listing gives an empty text and is passed over.
        const QByteArray text(target, length > 0 ? length : 0);
        // "socket:[12345]" has 14 characters, so mid(8, 5) yields the inode "12345".
        if (text.startsWith("socket:[") && text.endsWith(']') && inodes.contains(text.mid(8, text.size() - 9)))
            return true;
    }
    return false;
}

std::shared_ptr<ProcessWhisperServer> ProcessWhisperServer::start(const QString &executable, const QString &model,
                                                                  int threads, const QStringList &extraArguments)
{
    return start(executable, model, threads, extraArguments, EngineProcessLauncher::shared());
}

std::shared_ptr<ProcessWhisperServer> ProcessWhisperServer::start(const QString &executable, const QString &model,
                                                                  int threads, const QStringList &extraArguments,
                                                                  EngineProcessLauncher &launcher)
{
    const auto port = freeLoopbackPort();
    if (!port)
        return nullptr;
    platform::ChildProcess::Options options;
    options.executable = executable;
    // The host must stay the address that freeLoopbackPort() tried and that send() puts into its
    // URL.
    options.arguments = QStringList {QStringLiteral("-m"), model, QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("--port"), QString::number(*port), QStringLiteral("-t"),
                                     QString::number(threads), QStringLiteral("-bs"), QStringLiteral("5"),
                                     QStringLiteral("-bo"), QStringLiteral("5"), QStringLiteral("-nlp")}
        + extraArguments;
    options.errorTailBytes = 4096;
    QString error;
    // Standard output is read and dropped; the error tail is kept.
    auto process = launcher.start(options, [](const QByteArray &) {}, &error);
    if (!process) {
        platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("resident"))
            .error(QStringLiteral("failed to launch whisper-server: %1").arg(error));
        return nullptr;
    }
    // Requests travel over HTTP, so nothing is written to the server's standard input.
    process->closeInput();
    return std::shared_ptr<ProcessWhisperServer>(new ProcessWhisperServer(std::move(process), *port));
}

ProcessWhisperServer::ProcessWhisperServer(std::shared_ptr<platform::ChildProcess> process, int port)
    : m_process(std::move(process))
    , m_port(port)
{
}

// Letting go of the last reference ends the server. After an explicit terminate() this second call
// does nothing.
ProcessWhisperServer::~ProcessWhisperServer()
{
    terminate();
}

qint64 ProcessWhisperServer::processId() const
{
    return m_process->pid();
}

// Turns false as soon as terminate() has begun, even while the process is still shutting down.
bool ProcessWhisperServer::isAlive() const
{
    return !m_stopped && m_process->isRunning();
}

bool ProcessWhisperServer::ownsPort() const
{
    return processListensOn(m_process->pid(), m_port);
}

bool ProcessWhisperServer::lostItsPort() const
{
    // Matches the server's own error message, so this depends on its exact wording. The process
    // must have ended, and the message must still be within the 4096-byte error tail.
    return !m_process->isRunning() && m_process->errorTail().contains("couldn't bind to server socket");
}

void ProcessWhisperServer::terminate()
{
    // The exchange lets only the first caller through, also when two threads call at once. The
    // flag is set before the process is asked to end, so isAlive() is false from then on.
    if (m_stopped.exchange(true))
        return;
    m_process->terminate(2.0);
}

QString ProcessWhisperServer::diagnostics() const
{
    const auto status = m_process->exitStatus();
    if (!status)
        return {};
    QString text = status->description();
    const QString tail = QString::fromUtf8(m_process->errorTail()).trimmed();
    if (!tail.isEmpty())
        text += QStringLiteral("; stderr tail: ") + tail;
    return text;
}

bool ProcessWhisperServer::waitUntilReady(double timeoutSeconds)
{
    // Without the network module no request can reach the server: say so now
    // rather than asking until the time runs out.
    const std::variant<const platform::CurlFunctions *, QString> curl = platform::CurlLibrary::functions();
    if (const QString *why = std::get_if<QString>(&curl)) {
        platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("resident"))
            .error(QStringLiteral("whisper-server cannot be asked: %1").arg(*why));
        return false;
    }
    const double deadline = uptime() + timeoutSeconds;
    for (;;) {
        if (!isAlive())
            return false;
        const double remaining = deadline - uptime();
        if (remaining <= 0)
            return false;
        const double tryStarted = uptime();
        // One try gets at most 1 s, so a connection that hangs cannot use up the whole waiting
        // time.
        const double limit = std::min(remaining, 1.0);
        const Response response = send("/health", nullptr, {}, limit);
        // A 200 from a program that took the port meanwhile is not our server.
        if (response.kind == Response::Kind::Response && response.status == 200 && ownsPort())
            return isAlive();
        if (!isAlive())
            return false;
        // Tries start at least 0.25 s apart: one that fails after 0.05 s is followed by a pause of
        // 0.2 s, one that took 0.4 s by none. The pause never runs past the deadline.
        const double pause = std::min(tryStarted + sliceSeconds - uptime(), deadline - uptime());
        if (pause > 0)
            m_process->waitForExit(pause); // returns early when the process ends
    }
}

// Builds the form by hand: each part opens with "--" and the boundary, and the last line adds a
// closing "--". The boundary must not occur inside the audio, which is why infer() makes it from a
// fresh UUID.
QByteArray ProcessWhisperServer::multipartBody(const QByteArray &boundary, const QByteArray &wav,
                                               const QString &language, const std::optional<QString> &prompt)
{
    const QByteArray crlf = "\r\n";
    QByteArray body;
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"" + crlf;
    body += "Content-Type: audio/wav" + crlf + crlf;
    body += wav + crlf;
    const auto field = [&](const QByteArray &name, const QString &value) {
        body += "--" + boundary + crlf;
        body += "Content-Disposition: form-data; name=\"" + name + "\"" + crlf + crlf;
        body += value.toUtf8() + crlf;
    };
    field("response_format", QStringLiteral("verbose_json"));
    field("language", language);
    // Without a prompt the field is left out entirely, while an empty prompt is still sent as an
    // empty field.
    if (prompt)
        field("prompt", *prompt);
    body += "--" + boundary + "--" + crlf;
    return body;
}

// Translates the outcome of send() into a reply. Only status 200 with a JSON object that holds a
// "text" string counts as an answer; an empty string is accepted too.
WhisperServerReply ProcessWhisperServer::infer(const QByteArray &wav, const QString &language,
                                               const std::optional<QString> &prompt, double timeoutSeconds)
{
    if (!isAlive())
        return WhisperServerReply::died();
    const QByteArray boundary = "Whisper-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    const QByteArray body = multipartBody(boundary, wav, language, prompt);
    const Response response = send("/inference", &body, "multipart/form-data; boundary=" + boundary,
                                   std::max(timeoutSeconds, 0.001));
    switch (response.kind) {
    case Response::Kind::Failed:
        return WhisperServerReply::failed(response.failure);
    case Response::Kind::TimedOut:
        return WhisperServerReply::timedOut();
    case Response::Kind::Died:
        return WhisperServerReply::died();
    case Response::Kind::Response:
        break;
    }
    if (response.status != 200)
        return WhisperServerReply::failed(QStringLiteral("HTTP %1").arg(response.status));
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    const QJsonValue text = document.object().value(QLatin1String("text"));
    // object() gives an empty object for unparsable JSON, so looking up "text" before this check
    // does no harm.
    if (!document.isObject() || !text.isString())
        return WhisperServerReply::failed(QStringLiteral("unreadable answer"));
    const QJsonValue reported = document.object().value(QLatin1String("language"));
    // The language is optional: an answer without it, or with one that is not a string, still
    // succeeds.
    return WhisperServerReply::answer(text.toString(),
                                      reported.isString() ? std::optional<QString>(reported.toString()) : std::nullopt);
}

// Sends one request and blocks until it is answered, fails, times out or the server ends. Without
// a body it is a GET, otherwise a POST. The multi interface is used because it returns control
// between slices, which one blocking transfer would not do.
ProcessWhisperServer::Response ProcessWhisperServer::send(const QByteArray &path, const QByteArray *body,
                                                          const QByteArray &contentType, double timeoutSeconds)
{
    if (!isAlive()) {
        Response died;
        died.kind = Response::Kind::Died;
        return died;
    }
    const std::variant<const platform::CurlFunctions *, QString> loaded = platform::CurlLibrary::functions();
    CURL *easy = nullptr;
    if (const auto *lib = std::get_if<const platform::CurlFunctions *>(&loaded))
        easy = (*lib)->easyInit();
    // Either the library could not be loaded, and the variant holds the reason, or it gave no
    // handle.
    if (!easy) {
        Response failed;
        const QString *why = std::get_if<QString>(&loaded);
        failed.failure = why ? *why : QStringLiteral("could not start the request");
        return failed;
    }
    const platform::CurlFunctions &lib = *std::get<const platform::CurlFunctions *>(loaded);
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(m_port) + path;
    QByteArray received;
    lib.easySetopt(easy, CURLOPT_URL, url.constData());
    lib.easySetopt(easy, CURLOPT_PROXY, ""); // never a proxy, also not for loopback
    // Keeps libcurl from using signals, which would affect the whole process when requests run on
    // other threads.
    lib.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    lib.easySetopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
    lib.easySetopt(easy, CURLOPT_WRITEDATA, &received);
    curl_slist *headers = nullptr;
    if (body) {
        lib.easySetopt(easy, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so it must outlive the transfer. The explicit size is
        // needed because audio contains zero bytes, at which a string length would stop.
        lib.easySetopt(easy, CURLOPT_POSTFIELDS, body->constData());
        lib.easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        headers = lib.slistAppend(headers, ("Content-Type: " + contentType).constData());
        // A header name without a value removes the header, so libcurl does not wait for "100
        // Continue" before it sends a large body.
        headers = lib.slistAppend(headers, "Expect:");
        lib.easySetopt(easy, CURLOPT_HTTPHEADER, headers);
    }
    CURLM *multi = lib.multiInit();
    lib.multiAddHandle(multi, easy);

    const double started = uptime();
    Response result;
    bool finished = false;
    while (!finished) {
        // Checked before the time limit, so a server that has ended is reported as Died even when
        // the time is up as well.
        if (!isAlive()) {
            result.kind = Response::Kind::Died;
            break;
        }
        const double remaining = timeoutSeconds - (uptime() - started);
        if (remaining <= 0) {
            result.kind = Response::Kind::TimedOut;
            break;
        }
        int running = 0;
        lib.multiPerform(multi, &running);
        int queued = 0;
        while (CURLMsg *message = lib.multiInfoRead(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            finished = true;
            const CURLcode code = message->data.result;
            if (code == CURLE_OPERATION_TIMEDOUT) {
                result.kind = Response::Kind::TimedOut;
            } else if (code != CURLE_OK) {
                result.kind = Response::Kind::Failed;
                result.failure = QString::fromUtf8(lib.easyStrerror(code));
            } else {
                result.kind = Response::Kind::Response;
                lib.easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
                result.body = received;
            }
        }
        // Returns early when the connection has activity. The extra millisecond keeps the wait
        // above zero: 0.0004 s left would otherwise round to 0 and make the loop spin.
        if (!finished)
            lib.multiPoll(multi, nullptr, 0, static_cast<int>(std::min(remaining, sliceSeconds) * 1000) + 1, nullptr);
    }
    // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
    // the header list is freed after the handle that refers to it.
    lib.multiRemoveHandle(multi, easy);
    lib.multiCleanup(multi);
    lib.easyCleanup(easy);
    lib.slistFreeAll(headers);
    // An answer that arrived while the server was being ended is discarded, so the caller sees
    // Died.
    if (result.kind == Response::Kind::Response && !isAlive())
        result.kind = Response::Kind::Died;
    return result;
}

} // namespace ferrick::stt
