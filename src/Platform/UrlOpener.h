#pragma once

#include <QUrl>

namespace ferrick::platform {

/// Opens a URL with the desktop's handler for its scheme (mail program for
/// mailto:, browser for https:). Used on the main thread; never blocks.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    UrlOpener(const UrlOpener &) = delete;
    UrlOpener &operator=(const UrlOpener &) = delete;

    /// Hands `url` to the desktop. Returns false, opening nothing, for an
    /// invalid URL or one without a scheme, or when the handler could not be
    /// started (logged). True means it was handed over, not that a program
    /// showed it.
    virtual bool open(const QUrl &url) = 0;

protected:
    UrlOpener() = default;
};

} // namespace ferrick::platform
