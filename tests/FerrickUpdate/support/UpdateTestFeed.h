#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class SSLServer;
class Server;
} // namespace httplib

namespace ferrick::update::testsupport {

/// An Ed25519 key pair made at test time (no key is ever committed).
struct UpdateTestKeys {
    QByteArray publicKey; ///< 32 bytes
    QByteArray secretKey; ///< 64 bytes

    static UpdateTestKeys make();
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
    /// The detached signature of `bytes`, Base64.
    QString sign(const QByteArray &bytes) const;
};

/// A self-signed certificate for 127.0.0.1 and localhost, made with the
/// openssl program into `folder` (cert.pem, key.pem). False when it failed.
bool makeLoopbackCertificate(const QString &folder, QString *certificate, QString *key);

/// An HTTP(S) server on 127.0.0.1, a free port, serving the bytes set per
/// path; other paths answer 404. Stopped and joined by its destructor.
class UpdateTestServer
{
public:
    /// HTTPS with the certificate and key; plain HTTP when both are empty.
    UpdateTestServer(const QString &certificate, const QString &key);
    ~UpdateTestServer();

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    /// "https://127.0.0.1:<port><path>" (or http).
    QString url(const QString &path) const;

    void setFile(const QString &path, const QByteArray &bytes);
    /// Answers `path` with a 302 to `location`.
    void setRedirect(const QString &path, const QString &location);
    int requestCount(const QString &path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    bool m_https = false;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QMap<QString, QByteArray> m_files;
    QMap<QString, QString> m_redirects;
    QMap<QString, int> m_requests;
};

/// One archive entry for hostile and friendly archives.
struct ArchiveEntry {
    enum class Kind { File, Folder, Symlink, Hardlink, Fifo, CharDevice };
    QString path;
    Kind kind = Kind::File;
    QByteArray content;
    int mode = 0644;
    /// Symlink or hard-link target.
    QString target;
};

/// A gzip-compressed tar archive of `entries`, made with libarchive.
QByteArray makeTarGz(const QList<ArchiveEntry> &entries);

/// The entries of a small application folder "Ondrel.app" of build `build`.
QList<ArchiveEntry> appFolderEntries(const QString &build, const QByteArray &marker);

/// Writes an application folder of build `build` at `path` (".../Ondrel.app").
bool writeAppFolder(const QString &path, const QString &build, const QByteArray &marker);

/// An Info.plist with CFBundleVersion `build`.
QByteArray infoPlist(const QString &build);

struct FeedItem {
    QString version;
    QString displayVersion;
    QString url;
    qint64 length = 0;
    QString signature;
    QString notes;
};

/// The feed XML for `items`.
QByteArray appcast(const QList<FeedItem> &items);

} // namespace ferrick::update::testsupport
