#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace ferrick::update {

/// One release in the update feed.
struct AppcastItem {
    QString title;
    /// The build number compared against CFBundleVersion.
    QString version;
    /// What people read ("0.24.0"); the build number when absent.
    QString displayVersion;
    /// Release notes as plain text.
    QString releaseNotes;
    QUrl url;
    qint64 length = 0;
    /// The archive's Ed25519 signature, Base64.
    QString edSignature;

    friend bool operator==(const AppcastItem &, const AppcastItem &) = default;
};

/// The update feed: RSS 2.0 whose items carry an enclosure with "url",
/// "length" and, in the namespace `Appcast::updateNamespace`, "version",
/// "shortVersionString" and "edSignature" (the item may carry version and
/// shortVersionString as elements instead). The description is the release notes.
namespace Appcast {

inline const QString updateNamespace = QStringLiteral("https://ferrick.app/xml-namespaces/update");

struct ParseResult {
    /// Items complete enough to install (url, positive length, version, signature).
    QList<AppcastItem> items;
    /// Set when the document is not a feed at all.
    QString error;
};

/// Parses the feed; document type declarations are refused (no entity expansion).
ParseResult parse(const QByteArray &xml);

/// The newest item strictly newer than `currentBuild`, if any.
std::optional<AppcastItem> bestUpdate(const QList<AppcastItem> &items, const QString &currentBuild);

} // namespace Appcast

} // namespace ferrick::update
