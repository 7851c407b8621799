#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

namespace ferrick::update {

/// One HTTP(S) transfer with libcurl, for the update engine's worker thread
/// (blocking; never call it on the main thread).
namespace UpdateDownload {

struct Options {
    /// Plain HTTP is allowed only for a loopback URL and only when set (test
    /// builds). Redirects are followed to HTTPS only, never to plain HTTP.
    bool allowLoopbackHttp = false;
    /// A CA bundle to trust instead of the system's (tests); empty: the system's.
    QString caFile;
    /// The transfer fails once more bytes than this arrive.
    qint64 maxBytes = 0;
    /// Checked while the transfer runs; true ends it.
    const std::atomic<bool> *cancelled = nullptr;
    /// Bytes received so far and the expected total (0 when unknown).
    std::function<void(qint64 received, qint64 expected)> progress;
};

struct Result {
    bool ok = false;
    /// Why it failed, in words people read.
    QString error;
};

/// Whether `url` may be fetched under `options`: https, or http to 127.0.0.1,
/// ::1 or localhost with allowLoopbackHttp.
bool isAllowedUrl(const QUrl &url, const Options &options);

/// Fetches `url` into memory.
Result fetch(const QUrl &url, const Options &options, QByteArray &body);

/// Fetches `url` into the file at `path` (created 0600, replaced).
Result fetchToFile(const QUrl &url, const Options &options, const QString &path);

} // namespace UpdateDownload

} // namespace ferrick::update
