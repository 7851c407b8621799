// The downloader against a loopback HTTPS server with a self-signed certificate;
// never the network.

#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include "FerrickSTT/CurlModelTransfer.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/InstalledModelAdoption.h"
#include "FerrickSTT/ModelInstaller.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"
#include "FerrickSTT/WhisperModelCatalog.h"

#include "Platform/ChildProcess.h"
#include "Platform/MainQueue.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeNetworkConnectivity.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/fake/MissingModules.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

/// A main queue the test thread drains while it waits for a condition.
class WaitingMainQueue final : public platform::MainQueue
{
public:
    // Takes the lock because tasks may come from a thread other than the one draining the queue in
    // runUntil(). The waiter is notified after the inner block has released the mutex, so it does
    // not wake only to block on it.
    void post(std::function<void()> task) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_arrived.notify_all();
    }
    // The delay is dropped: the task is queued at once, behind those already posted. The id is 0
    // for each task, which is enough because cancel() makes no use of it.
    TaskId postAfter(double, std::function<void()> task) override
    {
        post(std::move(task));
        return 0;
    }
    void cancel(TaskId) override {}

    /// Runs posted tasks until `done` holds; false after 60 s without it.
    bool runUntil(const std::function<bool()> &done)
    {
        // One deadline for the whole call, not a fresh 60 s per task.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            // `done` is called without the lock and on this thread. It is looked at again only
            // after a task has run, or once more when the wait times out, so it should test
            // something that a posted task changes or follows.
            std::unique_lock lock(m_mutex);
            if (!m_arrived.wait_until(lock, deadline, [this] { return !m_tasks.empty(); }))
                return done();
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // The lock must be gone before the task runs: a task that posts another would lock the
            // same non-recursive mutex again and hang. It was moved out and popped first, so the
            // queue may change while it runs.
            lock.unlock();
            task();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::function<void()>> m_tasks;
};

// The SHA-256 of `bytes` as 64 lowercase hex digits, the form in which the tests state the digests
// a download is checked against.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

/// A self-signed certificate for 127.0.0.1, made once per test program.
struct Certificate {
    // Removed with its contents when the object is destroyed. The one instance is the static in
    // certificate(), so the two files stay for all tests of the run.
    QTemporaryDir folder;
    QString cert() const { return folder.filePath(QStringLiteral("cert.pem")); }
    QString key() const { return folder.filePath(QStringLiteral("key.pem")); }
    Certificate()
    {
        platform::ChildProcess::Options options;
        options.executable = QStringLiteral("/usr/bin/openssl");
        options.arguments = {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key(),
                             QStringLiteral("-out"), cert(), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                             QStringLiteral("subjectAltName=IP:127.0.0.1")};
        // A failure is not reported here, as a constructor cannot use gtest's fatal assertions.
        // SetUp() notices it by the absence of cert.pem.
        auto openssl = platform::ChildProcess::start(options, {});
        if (openssl)
            openssl->waitForExit(60);
    }
};

// Made on the first call and shared after that, so the cost of generating an RSA key is paid once
// and not for each test.
const Certificate &certificate()
{
    static const Certificate made;
    return made;
}

/// Makes a bzip2 tar archive of `files` under a top folder `top`.
QString makeArchive(const QString &folder, const QString &top, const std::map<QString, QByteArray> &files,
                    const QStringList &extraTarArguments = {})
{
    // Emptied before use, so a second call with the same `folder` does not pack files that an
    // earlier call left there.
    const QString root = QDir(folder).filePath(QStringLiteral("archive-root"));
    QDir(root).removeRecursively();
    QDir().mkpath(QDir(root).filePath(top));
    for (const auto &[name, bytes] : files) {
        QFile file(QDir(QDir(root).filePath(top)).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString archive = QDir(folder).filePath(QStringLiteral("model.tar.bz2"));
    QFile::remove(archive);
    platform::ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/tar");
    // With `-C root` the members are stored relative to the root, as in "top/tokens.txt", and not
    // with the temporary folder's path. The extra arguments stand before `top`, so that options
    // among them are in force when that folder is packed.
    options.arguments = QStringList {QStringLiteral("-cjf"), archive, QStringLiteral("-C"), root} + extraTarArguments
        + QStringList {top};
    auto tar = platform::ChildProcess::start(options, {});
    EXPECT_TRUE(tar && tar->waitForExit(60));
    return archive;
}

class ModelDownloaderTest : public ::testing::Test
{
protected:
    // The order matters: the certificate must exist before the server loads it, the handlers are
    // registered before requests are taken, and the port is known before a test builds a URL from
    // it.
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(certificate().cert())) << "openssl could not make a certificate";
        server = std::make_unique<httplib::SSLServer>(certificate().cert().toLocal8Bit().constData(),
                                                      certificate().key().toLocal8Bit().constData());
        // Handlers run on the server's own threads while the test thread may call serve(), hence
        // the lock around `body`.
        server->Get("/file", [this](const httplib::Request &, httplib::Response &response) {
            std::lock_guard lock(mutex);
            response.set_content(body.toStdString(), "application/octet-stream");
        });
        // The response goes out after this handler has returned, so the provider owns a copy of
        // the body. The lock is held for the copying alone and not while the client reads.
        server->Get("/nolength", [this](const httplib::Request &, httplib::Response &response) {
            std::string copy;
            {
                std::lock_guard lock(mutex);
                copy = body.toStdString();
            }
            // A chunked response carries no Content-Length, so the client learns no total from the
            // server. sink.done() ends the body; without it the provider would be asked for more.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [copy](size_t, httplib::DataSink &sink) {
                                                      sink.write(copy.data(), copy.size());
                                                      sink.done();
                                                      return true;
                                                  });
        });
        // Sends one piece, then holds the transfer open until the test releases it.
        server->Get("/held", [this](const httplib::Request &, httplib::Response &response) {
            // The announced length is 1000000 bytes, but the first call sends 1000. The next call
            // comes with offset 1000, skips the first branch and blocks until TearDown() sets
            // `released`; its false then aborts the response. A client thus sees a transfer that
            // has begun and cannot finish.
            response.set_content_provider(1000000, "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink &sink) {
                                              if (offset == 0) {
                                                  static const std::string piece(1000, 'x');
                                                  return sink.write(piece.data(), piece.size());
                                              }
                                              std::unique_lock lock(mutex);
                                              releasedChanged.wait(lock, [this] { return released; });
                                              return false;
                                          });
        });
        server->Get("/missing", [](const httplib::Request &, httplib::Response &response) { response.status = 404; });
        // The system picks a free port, so test programs running side by side do not collide.
        port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // The socket already listens: connections wait until the loop takes them.
        serverThread = std::thread([this] { server->listen_after_bind(); });
    }

    // gtest calls this even when an assertion in SetUp() failed, so the server may not exist and
    // its thread may not have been started. Both are checked.
    void TearDown() override
    {
        {
            // Comes first: a /held provider still waiting on the condition would keep a server
            // thread busy, and the join below would not return.
            std::lock_guard lock(mutex);
            released = true;
        }
        releasedChanged.notify_all();
        // The downloader goes while the server, the queue and the recording lists still exist,
        // since its callbacks write into this fixture.
        downloader.reset();
        if (server) {
            server->stop();
            if (serverThread.joinable())
                serverThread.join();
        }
    }

    QString url(const char *path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)); }

    // Sets what /file and /nolength answer from now on. A response whose content was already
    // copied keeps the earlier bytes.
    void serve(QByteArray bytes)
    {
        std::lock_guard lock(mutex);
        body = std::move(bytes);
    }

    TranscriptionModelDownloader &make(std::map<QString, ModelSource> sources,
                                       std::optional<ParakeetModel> parakeet = std::nullopt,
                                       std::shared_ptr<platform::NetworkConnectivity> network = nullptr,
                                       NetworkWait::Backoff backoff = {},
                                       CurlModelTransferFactory::Limits limits = {})
    {
        // Builds the downloader under test and wires it to `events` and `states`. A later call
        // replaces the downloader, so a reference returned earlier must not be used after it.
        TranscriptionModelDownloader::Options options;
        options.dataDirectory = data.path();
        // The map is captured by value and outlives this call. An id without an entry makes at()
        // throw std::out_of_range, so a test must list each model it downloads.
        options.source = [sources](const TranscriptionModelID &id) { return sources.at(id.storageKey()); };
        // Without a model the option keeps its default. With one, the same model is returned
        // whatever id is asked for.
        if (parakeet)
            options.parakeetModel = [parakeet](ParakeetModelID) { return *parakeet; };
        downloader = std::make_unique<TranscriptionModelDownloader>(
            options, mainQueue,
            std::make_shared<CurlModelTransferFactory>(
                CurlModelTransferFactory::Options{certificate().cert(), std::move(network), backoff, limits}),
            launcher);
        // Both callbacks append to one list, so a test can check their order as well as their
        // number: a finished install gives "catalog", then "installed <key>", which is why tests
        // wait for two events.
        downloader->onCatalogChanged = [this] { events << QStringLiteral("catalog"); };
        downloader->onInstalled = [this](const TranscriptionModelID &id) { events << QStringLiteral("installed ") + id.storageKey(); };
        // The signal carries only the id, so the state is read back inside the handler, and the
        // history holds the value as it was at each signal. The connection is kept in a member so
        // that it lasts beyond this function.
        subscription = downloader->stateChanged.connect([this](const TranscriptionModelID &id) {
            states.push_back(downloader->state(id));
        });
        return *downloader;
    }

    // Compares the whole state, a failure's message included. A download that ends in another
    // state is therefore seen as a time-out of runUntil(), not at once.
    bool settlesAt(const TranscriptionModelID &id, const ModelDownloadState &state)
    {
        return mainQueue.runUntil([&] { return downloader->state(id) == state; });
    }

    // The partial downloads directly in the models folder; subfolders are not searched. A folder
    // that does not exist gives an empty list too.
    QStringList leftovers() const
    {
        return QDir(data.filePath(QStringLiteral("models"))).entryList({QStringLiteral("ferrick-model-*")}, QDir::Files);
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed after all
    // that may still write into it. The queue and launcher likewise outlive the downloader.
    QTemporaryDir data;
    WaitingMainQueue mainQueue;
    EngineProcessLauncher launcher;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread serverThread;
    int port = 0;
    // Guards `body` and `released`, the two fields shared with the server's threads.
    std::mutex mutex;
    QByteArray body;
    bool released = false;
    std::condition_variable releasedChanged;
    std::unique_ptr<TranscriptionModelDownloader> downloader;
    core::Subscription subscription;
    // Each state in the order signalled, for both models alike: entries do not say which id they
    // belong to.
    std::vector<ModelDownloadState> states;
    QStringList events;

    const TranscriptionModelID tiny {WhisperModelID::Tiny};
    const TranscriptionModelID parakeet {ParakeetModelID::Tdt06bV3};
};

TEST_F(ModelDownloaderTest, WhisperFileIsVerifiedAndReplacesTheInstalledOne)
{
    const QByteArray model(300000, 'm');
    serve(model);
    // The file is opened below without creating its folder first, so this test relies on fileURL()
    // having made it.
    const QString destination = *WhisperModelCatalog::fileURL(data.path(), WhisperModelID::Tiny);
    {
        QFile old(destination);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older copy of another size");
    }
    auto &d = make({{tiny.storageKey(), {url("/file"), model.size(), hex(model)}}});
    d.download(tiny);
    d.download(tiny); // a second call while one runs changes nothing
    // No posted task has run yet, so this is the state download() itself sets: nothing received,
    // and the catalogue's 300000 bytes as the total.
    EXPECT_EQ(d.state(tiny), ModelDownloadState::downloading(0, model.size()));
    EXPECT_TRUE(d.isBusy());
    ASSERT_TRUE(mainQueue.runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList {QStringLiteral("catalog"), QStringLiteral("installed whisper:tiny")}));
    EXPECT_EQ(d.state(tiny), ModelDownloadState::idle());
    EXPECT_FALSE(d.isBusy());
    // At the least the start, the check and the end. The last entry is idle, so the one before it,
    // at size() - 2, must be the check, however many progress reports came earlier.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[states.size() - 2], ModelDownloadState::verifying());
    QFile installed(destination);
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), model);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(ModelDownloaderTest, AFinishedInstallBecomesTheChosenModelWhenNoneIsInstalled)
{
    const QByteArray model(1000, 'm');
    serve(model);
    platform::MemoryDefaultsStore defaults;
    auto settings = std::make_shared<DictationSettings>(defaults);
    auto &d = make({{tiny.storageKey(), {url("/file"), model.size(), hex(model)}},
                    {parakeet.storageKey(), {url("/file"), model.size(), hex(model)}}});
    // Only Whisper models can count as installed here; for a Parakeet id this is false. The checks
    // below still expect Parakeet to be adopted, because it is the current choice that must be
    // missing, not the new one that must be found.
    const auto installed = [this](const TranscriptionModelID &id) {
        return id.whisper() && QFile::exists(*WhisperModelCatalog::fileURL(data.path(), *id.whisper()));
    };
    // Must follow make(), which assigns onInstalled itself and would overwrite a hook set before
    // it.
    InstalledModelAdoption::connect(d, settings, installed);

    d.download(tiny);
    ASSERT_TRUE(mainQueue.runUntil([&] { return settings->modelID().has_value(); }));
    EXPECT_EQ(settings->modelID(), tiny);
    EXPECT_EQ(defaults.stringValue(DictationSettings::modelKey()), QStringLiteral("whisper:tiny"));

    // A later install does not replace an installed choice.
    d.onInstalled(parakeet);
    // Calling onInstalled directly plays a finished install without a download. The tiny file is
    // still on disk, so the choice stays.
    EXPECT_EQ(settings->modelID(), tiny);
    // Once the chosen file is gone it does; and nothing happens without settings.
    ASSERT_TRUE(QFile::remove(*WhisperModelCatalog::fileURL(data.path(), WhisperModelID::Tiny)));
    d.onInstalled(parakeet);
    EXPECT_EQ(settings->modelID(), parakeet);
    settings.reset();
    d.onInstalled(tiny);
}

TEST_F(ModelDownloaderTest, WrongFileIsRefusedAndTheInstalledCopyStays)
{
    const QByteArray model(5000, 'm');
    // One changed byte and the same 5000 bytes in length: a comparison of sizes would pass, so the
    // digest has to catch it.
    QByteArray tampered = model;
    tampered[100] = 'x';
    serve(tampered);
    const QString destination = *WhisperModelCatalog::fileURL(data.path(), WhisperModelID::Tiny);
    {
        QFile old(destination);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("installed");
    }
    auto &d = make({{tiny.storageKey(), {url("/file"), model.size(), hex(model)}}});
    d.download(tiny);
    ASSERT_TRUE(settlesAt(tiny, ModelDownloadState::failed(QStringLiteral("the published file is not the one this version expects"))));
    QFile installed(destination);
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), QByteArray("installed"));
    EXPECT_EQ(leftovers(), QStringList());
    // Neither callback ran: a refused file must not be announced as a change of the catalogue or
    // as an install.
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ModelDownloaderTest, ServerWithoutLengthShowsTheCatalogueSizeAsTotal)
{
    const QByteArray model(400000, 'n');
    serve(model);
    auto &d = make({{tiny.storageKey(), {url("/nolength"), model.size(), hex(model)}}});
    d.download(tiny);
    ASSERT_TRUE(mainQueue.runUntil([&] { return events.size() == 2; }));
    // With no length from the server, the total in each report can come only from the source's
    // size. Assertions inside the loop would pass on an empty list, so the reports are counted
    // too.
    int reports = 0;
    for (const auto &state : states) {
        if (const auto *downloading = std::get_if<ModelDownloadState::Downloading>(&state.value)) {
            ++reports;
            EXPECT_EQ(downloading->total, model.size());
            EXPECT_LE(state.fraction(), 1.0);
        }
    }
    EXPECT_GE(reports, 2) << "the start and at least the final count";
}

TEST(ModelDownloadState, FractionIsCappedAndZeroWithoutATotal)
{
    // 150 of 100 would be 1.5 and is capped at 1. With a total of 0 the result is 0 and not a
    // division by zero, and a state that is no download has no fraction either.
    EXPECT_DOUBLE_EQ(ModelDownloadState::downloading(150, 100).fraction(), 1.0);
    EXPECT_DOUBLE_EQ(ModelDownloadState::downloading(1, 3).fraction(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(ModelDownloadState::downloading(5, 0).fraction(), 0.0);
    EXPECT_DOUBLE_EQ(ModelDownloadState::verifying().fraction(), 0.0);
}

TEST_F(ModelDownloaderTest, TransferErrorsAndCancelsEndTheAttempt)
{
    auto &d = make({{tiny.storageKey(), {url("/missing"), 10, QString(64, QLatin1Char('0'))}},
                    {parakeet.storageKey(), {url("/held"), 1000000, QString(64, QLatin1Char('0'))}}});
    d.download(tiny);
    ASSERT_TRUE(mainQueue.runUntil([&] { return std::holds_alternative<ModelDownloadState::Failed>(d.state(tiny).value); }));
    EXPECT_TRUE(std::get<ModelDownloadState::Failed>(d.state(tiny).value).message.contains(QStringLiteral("404")));

    d.download(parakeet);
    // Waits for the first bytes, so that the cancel below meets a transfer in progress and not one
    // still connecting. /held sends 1000 of 1000000 bytes, a fraction of at most 0.001 but above
    // 0.
    ASSERT_TRUE(mainQueue.runUntil([&] {
        const ModelDownloadState state = d.state(parakeet);
        const auto *downloading = std::get_if<ModelDownloadState::Downloading>(&state.value);
        return downloading && downloading->received > 0;
    }));
    EXPECT_GT(d.state(parakeet).fraction(), 0.0);
    d.cancel(parakeet);
    // Checked before the queue runs again: cancel() itself sets the state. The partial file may go
    // later, hence the wait that follows, and the state is then checked a second time, after the
    // aborted transfer has had time to report.
    EXPECT_EQ(d.state(parakeet), ModelDownloadState::idle());
    ASSERT_TRUE(mainQueue.runUntil([&] { return leftovers().isEmpty(); })) << "the cancelled transfer's file is removed";
    EXPECT_EQ(d.state(parakeet), ModelDownloadState::idle()) << "the cancel is not shown as a failure";
}

/// A loopback port nobody listens on: connections to it are refused.
int refusingPort()
{
    // Port 0 in the zeroed address lets the system choose, and getsockname() tells which port it
    // was. The socket is closed without ever listening. The result is 0 when a call fails, which
    // the tests rule out first.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

/// The model server, started late on a port that refused connections until then.
class LateServer
{
public:
    LateServer(int port, QByteArray body)
        : m_server(certificate().cert().toLocal8Bit().constData(), certificate().key().toLocal8Bit().constData())
    {
        // The handler owns its copy of the body, so no lock is needed here.
        m_server.Get("/file", [body](const httplib::Request &, httplib::Response &response) {
            response.set_content(body.toStdString(), "application/octet-stream");
        });
        // Fails if the port cannot be bound. No thread is started then, and isListening() lets the
        // test stop with a clear failure instead of waiting for a download that cannot succeed.
        m_bound = m_server.bind_to_port("127.0.0.1", port);
        if (m_bound)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // stop() makes the listening loop return, so the join can end. Destroying a std::thread that
    // is still joinable would terminate the program.
    ~LateServer()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool isListening() const { return m_bound; }

private:
    httplib::SSLServer m_server;
    bool m_bound = false;
    std::thread m_thread;
};

class OfflineDownloadTest : public ModelDownloaderTest
{
protected:
    /// Until the transfer has failed to connect once and waits.
    bool waitsForTheNetwork()
    {
        // Polls the captured log and does not drain the main queue, so tasks posted meanwhile stay
        // queued until the test's next runUntil().
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!logs->contains(platform::LogLevel::Info, QStringLiteral("model download waits for the network"))) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    QString urlOn(int at) const { return QStringLiteral("https://127.0.0.1:%1/file").arg(at); }

    platform::CaptureLogSink::Installed logs;
    const QByteArray model = QByteArray(20000, 'w');
    // Chosen anew for each test, as gtest builds a new fixture object per test.
    const int offlinePort = refusingPort();
};

TEST_F(OfflineDownloadTest, ADownloadWaitsForTheServerAndCompletesOnceItAnswers)
{
    ASSERT_GT(offlinePort, 0);
    auto &d = make({{tiny.storageKey(), {urlOn(offlinePort), model.size(), hex(model)}}}, std::nullopt, nullptr,
                   {std::chrono::milliseconds(20), std::chrono::milliseconds(200)});
    d.download(tiny);
    ASSERT_TRUE(waitsForTheNetwork());
    EXPECT_EQ(d.state(tiny), ModelDownloadState::downloading(0, model.size())) << "waiting is not failing";

    // Takes the very port that refused before: the URL was fixed when the download began, so only
    // a server there can be met by the next attempt. The pauses of 20 and 200 ms bring that
    // attempt soon.
    LateServer late(offlinePort, model);
    ASSERT_TRUE(late.isListening());
    ASSERT_TRUE(mainQueue.runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList {QStringLiteral("catalog"), QStringLiteral("installed whisper:tiny")}));
    QFile installed(*WhisperModelCatalog::fileURL(data.path(), WhisperModelID::Tiny));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), model);
    EXPECT_EQ(leftovers(), QStringList());
}

/// A loopback server that takes connections (the system completes them from
/// its backlog) and never says a word.
class SilentServer
{
public:
    SilentServer()
    {
        // The socket listens but accept() is never called. A client gets its TCP connection and
        // then no answer to its TLS greeting, which differs from the refusal that refusingPort()
        // gives. If any call fails, m_port stays 0.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 16) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(OfflineDownloadTest, AServerThatTakesTheConnectionAndSendsNothingFailsWithTheTimeOut)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    // Pauses of an hour: a stall taken for "offline" would wait, not fail.
    auto &d = make({{tiny.storageKey(), {urlOn(silent.port()), model.size(), hex(model)}}}, std::nullopt, nullptr,
                   {std::chrono::hours(1), std::chrono::hours(1)}, {2, 2});
    // settlesAt() by itself would accept anything up to 60 s; the time is taken to hold the
    // failure to less than 30 s.
    const auto started = std::chrono::steady_clock::now();
    d.download(tiny);
    ASSERT_TRUE(settlesAt(tiny, ModelDownloadState::failed(CurlModelTransferFactory::timedOutText)))
        << "state kind " << d.state(tiny).value.index();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "fails within the bound";
    // The absence of this line shows that the stall was not taken for a missing network, which is
    // the case that waits and tries again.
    EXPECT_FALSE(logs->contains(platform::LogLevel::Info, QStringLiteral("model download waits for the network")));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(OfflineDownloadTest, TheNetworksReturnEndsTheWaitAtOnce)
{
    ASSERT_GT(offlinePort, 0);
    auto network = std::make_shared<platform::FakeNetworkConnectivity>(platform::NetworkReachability::Offline);
    // Pauses of an hour: only the network's return can bring the next attempt in time.
    auto &d = make({{tiny.storageKey(), {urlOn(offlinePort), model.size(), hex(model)}}}, std::nullopt, network,
                   {std::chrono::hours(1), std::chrono::hours(1)});
    d.download(tiny);
    ASSERT_TRUE(waitsForTheNetwork());
    // The server must listen before the network is set online. The return triggers an attempt at
    // once, and if that one were refused the next pause would be an hour, far beyond the 60 s of
    // runUntil().
    LateServer late(offlinePort, model);
    ASSERT_TRUE(late.isListening());
    network->set(platform::NetworkReachability::Online);
    ASSERT_TRUE(mainQueue.runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(d.state(tiny), ModelDownloadState::idle());
}

TEST_F(OfflineDownloadTest, CancelEndsTheWaitLeavingNothingInTheModelsFolder)
{
    ASSERT_GT(offlinePort, 0);
    auto &d = make({{tiny.storageKey(), {urlOn(offlinePort), model.size(), hex(model)}}}, std::nullopt, nullptr,
                   {std::chrono::hours(1), std::chrono::hours(1)});
    d.download(tiny);
    ASSERT_TRUE(waitsForTheNetwork());
    d.cancel(tiny);
    EXPECT_EQ(d.state(tiny), ModelDownloadState::idle());
    // Looks at the whole models folder and not only at leftovers(), so a stray file under any
    // other name fails the test as well.
    ASSERT_TRUE(mainQueue.runUntil([&] { return QDir(data.filePath(QStringLiteral("models"))).isEmpty(); }))
        << QDir(data.filePath(QStringLiteral("models"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
    EXPECT_EQ(d.state(tiny), ModelDownloadState::idle()) << "the cancel is not shown as a failure";
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ModelDownloaderTest, WithoutTheNetworkModuleADownloadFailsNamingIt)
{
    serve("model bytes");
    // Created before the download and alive to the end of the test, so the module is missing for
    // the whole attempt.
    const platform::MissingModules missing;
    // 11 is the length of "model bytes" and the digest is that of the served body, so neither
    // check could be the cause of the failure.
    auto &d = make({{tiny.storageKey(), {url("/file"), 11, hex("model bytes")}}});
    d.download(tiny);
    ASSERT_TRUE(mainQueue.runUntil([&] { return std::holds_alternative<ModelDownloadState::Failed>(d.state(tiny).value); }));
    const QString message = std::get<ModelDownloadState::Failed>(d.state(tiny).value).message;
    // A sentence that names what is missing, without the loader's path.
    EXPECT_EQ(message, QStringLiteral("Downloads are not available: the network module ondrel-curl.so is missing from "
                                      "this installation."));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(events.contains(QStringLiteral("installed ") + tiny.storageKey()));
}

TEST_F(ModelDownloaderTest, PlainHttpIsRefused)
{
    // Written out by hand because url() builds https addresses only.
    auto &d = make({{tiny.storageKey(), {QStringLiteral("http://127.0.0.1:%1/file").arg(port), 10, QString()}}});
    d.download(tiny);
    ASSERT_TRUE(mainQueue.runUntil([&] { return std::holds_alternative<ModelDownloadState::Failed>(d.state(tiny).value); }));
}

class ParakeetArchiveTest : public ModelDownloaderTest
{
protected:
    // Starts from the catalogue's own entry, so the file names are the real ones, and replaces the
    // figures with those of the small test files. "top" must match the folder name given to
    // makeArchive().
    ParakeetModel modelFor(const std::map<QString, QByteArray> &files, const QByteArray &archive)
    {
        ParakeetModel model = ParakeetModelCatalog::model(ParakeetModelID::Tdt06bV3);
        model.archiveDirectoryName = QStringLiteral("top");
        for (auto &file : model.files) {
            const auto it = files.find(file.name);
            // A catalogue file that is absent from `files` is given size 0 and the digest of "?",
            // so it matches none of the test files.
            file.bytes = it == files.end() ? 0 : it->second.size();
            file.sha256 = hex(it == files.end() ? QByteArray("?") : it->second);
        }
        model.archiveBytes = archive.size();
        model.archiveSHA256 = hex(archive);
        return model;
    }
    std::map<QString, QByteArray> goodFiles() const
    {
        return {{QStringLiteral("encoder.int8.onnx"), "encoder"}, {QStringLiteral("decoder.int8.onnx"), "decoder"},
                {QStringLiteral("joiner.int8.onnx"), "joiner"},   {QStringLiteral("tokens.txt"), "tokens"}};
    }
    // An unreadable or absent file gives an empty array. Comparing the result with "old" or
    // "tokens" therefore also checks that the file exists.
    QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    /// An installed model folder whose tokens.txt says "old"; its path.
    QString installedCopy()
    {
        const QString folder = *ParakeetModelCatalog::directory(data.path(), ParakeetModelID::Tdt06bV3);
        QDir().mkpath(folder);
        QFile old(QDir(folder).filePath(QStringLiteral("tokens.txt")));
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        return folder;
    }
    QStringList parakeetFolder() const
    {
        return QDir(data.filePath(QStringLiteral("models/parakeet"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_F(ParakeetArchiveTest, ArchiveIsUnpackedVerifiedAndInstalled)
{
    // The archive is made outside `data`, so nothing of it can be mistaken for a leftover of the
    // download.
    QTemporaryDir work;
    const QByteArray archive = read(makeArchive(work.path(), QStringLiteral("top"), goodFiles()));
    serve(archive);
    const auto model = modelFor(goodFiles(), archive);
    auto &d = make({{parakeet.storageKey(), {url("/file"), archive.size(), hex(archive)}}}, model);
    d.download(parakeet);
    ASSERT_TRUE(mainQueue.runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), QStringLiteral("installed parakeet:tdt-0.6b-v3"));
    // How many progress reports arrive depends on how the bytes come in, so they are left out and
    // only the fixed sequence of later phases is compared.
    std::vector<ModelDownloadState> phases;
    for (const auto &state : states)
        if (!std::holds_alternative<ModelDownloadState::Downloading>(state.value))
            phases.push_back(state);
    EXPECT_EQ(phases, (std::vector<ModelDownloadState> {ModelDownloadState::verifying(), ModelDownloadState::unpacking(),
                                                        ModelDownloadState::idle()}));
    const QString folder = *ParakeetModelCatalog::directory(data.path(), ParakeetModelID::Tdt06bV3);
    EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("tokens.txt"))), QByteArray("tokens"));
    EXPECT_EQ(parakeetFolder(), QStringList {QStringLiteral("tdt-0.6b-v3")}) << "no scratch folder is left";
}

/// A Parakeet download whose expected figures differ from what is served in one way.
struct ArchiveCheckRow {
    // Also the last part of the test's name, so it must be unique among the rows and made of
    // letters, digits or underscores.
    const char *name;
    std::function<void(ParakeetModel &)> expect; ///< changes the figures the download is checked against
    const char *failure;                         ///< none: installed
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// ArchiveCheckRow. Without it a failure would show the row as raw bytes.
void PrintTo(const ArchiveCheckRow &row, std::ostream *os)
{
    *os << row.name;
}

class ParakeetArchiveCheckTable : public ParakeetArchiveTest, public ::testing::WithParamInterface<ArchiveCheckRow>
{
};

TEST_P(ParakeetArchiveCheckTable, OnlyAnArchiveAndFilesMatchingTheCatalogueAreInstalled)
{
    const ArchiveCheckRow &row = GetParam();
    QTemporaryDir work;
    const QByteArray archive = read(makeArchive(work.path(), QStringLiteral("top"), goodFiles()));
    serve(archive);
    const QString folder = installedCopy();
    ParakeetModel model = modelFor(goodFiles(), archive);
    // Must come before make(), which copies the figures. The served bytes stay as they are; only
    // the expectation moves, and the archive's size and digest reach the downloader both through
    // the source and through the model.
    row.expect(model);
    auto &d = make({{parakeet.storageKey(), {url("/file"), model.archiveBytes, model.archiveSHA256}}}, model);
    d.download(parakeet);
    if (!row.failure) {
        ASSERT_TRUE(mainQueue.runUntil([&] { return events.size() == 2; }));
        EXPECT_EQ(events.back(), QStringLiteral("installed parakeet:tdt-0.6b-v3"));
        EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("tokens.txt"))), QByteArray("tokens"));
    } else {
        ASSERT_TRUE(settlesAt(parakeet, ModelDownloadState::failed(QString::fromUtf8(row.failure))));
        EXPECT_TRUE(events.isEmpty());
        EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("tokens.txt"))), QByteArray("old"))
            << "the installed copy stays";
    }
    EXPECT_EQ(parakeetFolder(), QStringList {QStringLiteral("tdt-0.6b-v3")}) << "no scratch folder is left";
    EXPECT_EQ(leftovers(), QStringList()) << "the download is removed either way";
}

// `name` must be one of the model's files: the result of the search is dereferenced without a
// check for the end.
ParakeetModelFile &fileNamed(ParakeetModel &model, const char *name)
{
    return *std::find_if(model.files.begin(), model.files.end(),
                         [name](const ParakeetModelFile &f) { return f.name == QLatin1String(name); });
}

const char *const notTheArchive = "the published file is not the one this version expects";

// Changes to the archive's figures end in the general message, while those to one file's digest
// pass the archive check and name that file. In ArchiveSizeDiffers the digest still fits and the
// size is one byte too high, which is enough to refuse. A digest that is not recorded refuses too;
// it does not switch the check off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParakeetArchiveCheckTable,
    ::testing::Values(
        ArchiveCheckRow {"Matching", [](ParakeetModel &) {}, nullptr},
        ArchiveCheckRow {"ArchiveDigestDiffers", [](ParakeetModel &m) { m.archiveSHA256 = hex("another archive"); },
                         notTheArchive},
        ArchiveCheckRow {"ArchiveSizeDiffers", [](ParakeetModel &m) { ++m.archiveBytes; }, notTheArchive},
        ArchiveCheckRow {"ArchiveDigestNotRecorded", [](ParakeetModel &m) { m.archiveSHA256.clear(); }, notTheArchive},
        ArchiveCheckRow {"FileDigestDiffers",
                         [](ParakeetModel &m) { fileNamed(m, "joiner.int8.onnx").sha256 = hex("another joiner"); },
                         "joiner.int8.onnx is not the file this version expects"},
        ArchiveCheckRow {"FileDigestNotRecorded", [](ParakeetModel &m) { fileNamed(m, "tokens.txt").sha256.clear(); },
                         "tokens.txt is not the file this version expects"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ParakeetArchiveTest, MissingFileFailsAndKeepsTheInstalledCopy)
{
    QTemporaryDir work;
    auto files = goodFiles();
    files.erase(QStringLiteral("tokens.txt"));
    const QByteArray archive = read(makeArchive(work.path(), QStringLiteral("top"), files));
    const QString folder = installedCopy();
    // The model is built from the full set of files but with the size and digest of the short
    // archive. The archive check thus passes, and what fails is the search for tokens.txt after
    // unpacking.
    ParakeetModel model = modelFor(goodFiles(), archive);
    // Calls the installer directly on the test thread, so the outcome is returned and no queue is
    // involved. It is handed a copy of the archive under another name.
    const auto outcome = ModelInstaller::installParakeet(model, [&] {
        const QString staged = work.filePath(QStringLiteral("staged.part"));
        QFile::copy(work.filePath(QStringLiteral("model.tar.bz2")), staged);
        return staged;
    }(), folder, {}, launcher);
    EXPECT_EQ(outcome, InstallOutcome::failed(QStringLiteral("the archive is missing tokens.txt")));
    EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("tokens.txt"))), QByteArray("old"));
    EXPECT_EQ(parakeetFolder(), QStringList {QStringLiteral("tdt-0.6b-v3")});
}

TEST_F(ParakeetArchiveTest, ArchiveReachingOutsideItsFolderIsRefused)
{
    QTemporaryDir work;
    // A member named "top/../../escaped.txt" would land beside the scratch folder.
    const QString archivePath = makeArchive(work.path(), QStringLiteral("top"), goodFiles(),
                                            {QStringLiteral("--transform=s,^top/tokens.txt$,top/../../escaped.txt,")});
    // The digest is taken from this very archive, so the refusal cannot come from a mismatch of
    // the archive: it has to come from what is inside.
    const QByteArray archive = read(archivePath);
    const QString folder = *ParakeetModelCatalog::directory(data.path(), ParakeetModelID::Tdt06bV3);
    const QString staged = work.filePath(QStringLiteral("staged.part"));
    QFile::copy(archivePath, staged);
    const auto outcome = ModelInstaller::installParakeet(modelFor(goodFiles(), archive), staged, folder, {}, launcher);
    EXPECT_FALSE(outcome.isInstalled());
    // From a scratch folder in models/parakeet, "top/.." leads back to the scratch folder and the
    // second ".." to models/parakeet. The folder one level higher is checked as well.
    EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("models/escaped.txt"))));
    EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("models/parakeet/escaped.txt"))));
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(parakeetFolder().isEmpty());
}

TEST(ModelInstaller, SweepRemovesWhatAnInterruptedInstallLeft)
{
    QTemporaryDir data;
    const QString models = *WhisperModelCatalog::directory(data.path());
    // The scratch folder has a folder inside it, so removing it has to be recursive.
    QDir().mkpath(models + QStringLiteral("/parakeet/tdt-0.6b-v3-unpacking-ABC/top"));
    QDir().mkpath(models + QStringLiteral("/parakeet/tdt-0.6b-v3"));
    for (const QString &name : {QStringLiteral("ferrick-model-1.part"), QStringLiteral("ggml-tiny.bin")}) {
        QFile file(QDir(models).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const double now = QDateTime::currentSecsSinceEpoch();
    {
        QFile fresh(QDir(models).filePath(QStringLiteral("ferrick-model-2.part")));
        ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
        QFile old(QDir(models).filePath(QStringLiteral("ferrick-model-1.part")));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        // 60 s old against a limit of now - 1, so this file falls before the limit, while
        // ferrick-model-2.part, just created, falls after it.
        ASSERT_TRUE(old.setFileTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now) - 60),
                                    QFileDevice::FileModificationTime));
        // Ours by name, though its time reads earlier than the start.
        QFile ours(QDir(models).filePath(QStringLiteral("ferrick-model-RUN-1.part")));
        ASSERT_TRUE(ours.open(QIODevice::ReadWrite));
        ASSERT_TRUE(ours.setFileTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now) - 60),
                                     QFileDevice::FileModificationTime));
    }
    // The two are ferrick-model-1.part and the "-unpacking-ABC" folder, which goes although it was
    // made a moment ago. The file with RUN in its name has the same old time as the first but
    // carries the tag passed here, and stays.
    EXPECT_EQ(ModelInstaller::sweepLeftovers(data.path(), now - 1, QStringLiteral("RUN")), 2);
    EXPECT_EQ(QDir(models).entryList(QDir::Files),
              (QStringList {QStringLiteral("ferrick-model-2.part"), QStringLiteral("ferrick-model-RUN-1.part"),
                            QStringLiteral("ggml-tiny.bin")}))
        << "a download this run or another running copy has begun stays";
    EXPECT_EQ(QDir(models + QStringLiteral("/parakeet")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("tdt-0.6b-v3")});
}

TEST(ModelInstaller, DigestIsStreamedAndRefusesLinks)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 3145733 bytes: several mebibytes and a short rest, so that a digest computed piece by piece
    // must also take in an incomplete last piece.
    const QByteArray bytes(3 * 1048576 + 5, 'z');
    file.write(bytes);
    // Closed first, so that no bytes remain in the QFile's buffer when sha256() reads the file by
    // its path.
    file.close();
    EXPECT_EQ(ModelInstaller::sha256(path), hex(bytes));
    // The link's target was hashed successfully just above, so the empty result for the link is
    // due to its being a link. An absent file gives the same empty result.
    ASSERT_TRUE(QFile::link(path, folder.filePath(QStringLiteral("link"))));
    EXPECT_FALSE(ModelInstaller::sha256(folder.filePath(QStringLiteral("link"))));
    EXPECT_FALSE(ModelInstaller::sha256(folder.filePath(QStringLiteral("absent"))));
}

} // namespace
