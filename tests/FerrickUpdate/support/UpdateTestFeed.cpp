/*
 * Makes the pieces an update test needs on one machine: signing keys, a loopback certificate, a
 * small web server, tar archives, application folders and a feed. They can be chained: archive
 * bytes are signed, published on the server, and described by a FeedItem whose address, length and
 * signature end up in the feed XML. The server answers on its own thread, so its maps of files,
 * redirects and request counts are shared with the test under one mutex and can be changed while
 * it runs.
 */
#include "UpdateTestFeed.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>
#include <sodium.h>

#include <sys/stat.h>
#include <chrono>
#include <sys/sysmacros.h>

namespace ferrick::update::testsupport {

UpdateTestKeys UpdateTestKeys::make()
{
    // sodium_init() returns 1 when the library is already set up, so repeated calls to make()
    // pass; only a negative result is a failure, and it gives a pair of empty keys.
    if (sodium_init() < 0)
        return {};
    UpdateTestKeys keys;
    // The buffers must have their full size before the call, because libsodium writes through the
    // raw pointers and cannot grow a QByteArray.
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char *>(keys.secretKey.data()));
    return keys;
}

// Needs the keys of a successful make(): libsodium reads a full 64-byte secret key whatever the
// length of the array. The signature is always 64 bytes, so the Base64 text has 88 characters.
QString UpdateTestKeys::sign(const QByteArray &bytes) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(bytes.constData()),
                         static_cast<unsigned long long>(bytes.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return QString::fromLatin1(signature.toBase64());
}

// Both output paths are set before openssl runs, so they hold names even when the result is false.
// The certificate names the address in subjectAltName, where TLS clients look when they connect to
// an IP address, and -nodes leaves the key unencrypted so that the server can load it without a
// passphrase.
bool makeLoopbackCertificate(const QString &folder, QString *certificate, QString *key)
{
    *certificate = QDir(folder).filePath(QStringLiteral("cert.pem"));
    *key = QDir(folder).filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), *key,
                   QStringLiteral("-out"), *certificate});
    // waitForFinished() is false both when the program could not start and when 60 seconds were
    // not enough. The exit status comes before the exit code because the code means nothing after
    // a crash.
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0
        && QFile::exists(*certificate);
}

// The certificate alone picks the protocol; when it is empty the key is not looked at. If the
// server is invalid or cannot bind, m_port stays 0 and no thread starts, so callers must check
// isRunning() before they use url().
UpdateTestServer::UpdateTestServer(const QString &certificate, const QString &key)
{
    if (certificate.isEmpty()) {
        m_server = std::make_unique<httplib::Server>();
    } else {
        m_https = true;
        m_server = std::make_unique<httplib::SSLServer>(QFile::encodeName(certificate).constData(),
                                                        QFile::encodeName(key).constData());
    }
    if (!m_server->is_valid())
        return;
    // Runs on the server's threads for every GET. The lock is held to the end, which keeps the
    // reference into m_files valid while its bytes are copied. Requests are counted before the
    // lookup, so those answered with 404 count too, and a redirect wins over a file set for the
    // same path.
    m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        const QString path = QString::fromStdString(request.path);
        std::lock_guard lock(m_mutex);
        ++m_requests[path];
        if (m_redirects.contains(path)) {
            response.set_redirect(m_redirects.value(path).toStdString());
        } else if (m_files.contains(path)) {
            const QByteArray &bytes = m_files[path];
            // The explicit length keeps zero bytes inside binary content; a plain C string would
            // end at the first one.
            response.set_content(std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
                                 "application/octet-stream");
        } else {
            response.status = 404;
        }
    });
    // Binding happens here and not on the thread, so the port is already known when the
    // constructor returns. A failed bind gives a negative number, which is turned into 0.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        m_port = 0;
        return;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing to a server whose loop has not started yet, so the
    // destructor could wait for ever: return only once it runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

UpdateTestServer::~UpdateTestServer()
{
    // There is no thread to join when the constructor returned early. Otherwise stop() must come
    // first, since listen_after_bind() returns only once the server is stopped, and the join ends
    // the use of the maps before they are destroyed.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QString UpdateTestServer::url(const QString &path) const
{
    // The path goes in last, so a percent sequence in it, such as "%20", is not taken for a
    // placeholder. It must bring its own leading slash.
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_https ? QStringLiteral("https") : QStringLiteral("http")).arg(m_port).arg(path);
}

void UpdateTestServer::setFile(const QString &path, const QByteArray &bytes)
{
    // Replaces earlier bytes for the path and counts from the next request on, but a redirect set
    // for the same path still hides them.
    std::lock_guard lock(m_mutex);
    m_files[path] = bytes;
}

void UpdateTestServer::setRedirect(const QString &path, const QString &location)
{
    std::lock_guard lock(m_mutex);
    m_redirects[path] = location;
}

int UpdateTestServer::requestCount(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    // A path that was never requested gives 0, and value() does not add it to the map.
    return m_requests.value(path);
}

// Writes the entries in the order given and with their paths unchanged, so a test can build
// archives that no ordinary tool would make. The result has to fit, compressed, into the fixed 64
// MiB buffer, which is cut to the used length at the end.
QByteArray makeTarGz(const QList<ArchiveEntry> &entries)
{
    QByteArray out(64 << 20, '\0');
    size_t used = 0;
    archive *writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    // Without this the last block would be padded to the full block size, and the archive would
    // carry filler after the gzip data.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open_memory(writer, out.data(), static_cast<size_t>(out.size()), &used);
    for (const ArchiveEntry &item : entries) {
        archive_entry *entry = archive_entry_new();
        const QByteArray path = item.path.toUtf8();
        archive_entry_set_pathname(entry, path.constData());
        const QByteArray target = item.target.toUtf8();
        switch (item.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The tar header stores the size, so it has to be set before the header is written and
            // must match the bytes that follow.
            archive_entry_set_size(entry, item.content.size());
            break;
        case ArchiveEntry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, target.constData());
            break;
        // A hard link is a regular file entry that names another entry; it gets no size and no
        // data, even if the item has content.
        case ArchiveEntry::Kind::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, target.constData());
            break;
        case ArchiveEntry::Kind::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        case ArchiveEntry::Kind::CharDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        // Sets the permission bits only; the file type comes from the switch above.
        archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
        archive_write_header(writer, entry);
        if (item.kind == ArchiveEntry::Kind::File && !item.content.isEmpty())
            archive_write_data(writer, item.content.constData(), static_cast<size_t>(item.content.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the gzip stream, so `used` is final only after this, and `out` must not be
    // cut earlier.
    archive_write_close(writer);
    archive_write_free(writer);
    out.truncate(static_cast<qsizetype>(used));
    return out;
}

// The build text is inserted without escaping, so it must not contain XML markup characters.
QByteArray infoPlist(const QString &build)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "\t<key>CFBundleVersion</key>\n\t<string>%1</string>\n</dict>\n</plist>\n")
        .arg(build)
        .toUtf8();
}

QList<ArchiveEntry> appFolderEntries(const QString &build, const QByteArray &marker)
{
    using Kind = ArchiveEntry::Kind;
    // Parents come before their children, so the archive can be unpacked in one pass. The link
    // target "Ondrel" is relative to the link's own folder, MacOS.
    return {
        {QStringLiteral("Ondrel.app"), Kind::Folder, {}, 0755, {}},
        {QStringLiteral("Ondrel.app/Contents"), Kind::Folder, {}, 0755, {}},
        {QStringLiteral("Ondrel.app/Contents/Info.plist"), Kind::File, infoPlist(build), 0644, {}},
        {QStringLiteral("Ondrel.app/Contents/MacOS"), Kind::Folder, {}, 0755, {}},
        {QStringLiteral("Ondrel.app/Contents/MacOS/Ondrel"), Kind::File, "#!/bin/sh\n" + marker + "\n", 0755, {}},
        {QStringLiteral("Ondrel.app/Contents/MacOS/current"), Kind::Symlink, {}, 0777, QStringLiteral("Ondrel")},
    };
}

// For the same build and marker the two files get the same bytes as in appFolderEntries(), but the
// "current" link is not made and no modes are set. The first step that fails ends the chain, so
// the program file is not opened when Info.plist could not be written.
bool writeAppFolder(const QString &path, const QString &build, const QByteArray &marker)
{
    if (!QDir().mkpath(path + QStringLiteral("/Contents/MacOS")))
        return false;
    QFile info(path + QStringLiteral("/Contents/Info.plist"));
    QFile program(path + QStringLiteral("/Contents/MacOS/Ondrel"));
    return info.open(QIODevice::WriteOnly) && info.write(infoPlist(build)) > 0 && program.open(QIODevice::WriteOnly)
        && program.write("#!/bin/sh\n" + marker + "\n") > 0;
}

QByteArray appcast(const QList<FeedItem> &items)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<rss version=\"2.0\" xmlns:update=\"https://ferrick.app/xml-namespaces/update\">\n"
                                 "<channel><title>Ondrel</title>\n");
    for (const FeedItem &item : items) {
        // The first arg() call fills %1 (used twice), %2 and %3, the next one %4, the last %5 and
        // %6, so the order of the calls matters. Escaping turns "]]>" in the notes into "]]&gt;",
        // which cannot close the CDATA section early.
        xml += QStringLiteral("<item><title>Ondrel %1</title><description><![CDATA[<p>%2</p>]]></description>"
                              "<enclosure url=\"%3\" length=\"%4\" type=\"application/octet-stream\" "
                              "update:version=\"%5\" update:shortVersionString=\"%1\" update:edSignature=\"%6\"/>"
                              "</item>\n")
                   .arg(item.displayVersion, item.notes.toHtmlEscaped(), item.url.toHtmlEscaped())
                   .arg(item.length)
                   .arg(item.version, item.signature);
    }
    xml += QStringLiteral("</channel></rss>\n");
    return xml.toUtf8();
}

} // namespace ferrick::update::testsupport
