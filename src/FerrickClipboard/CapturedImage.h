#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ferrick::clipboard {

/// An image the capture service has just stored, bytes exactly as read.
struct CapturedImage {
    QByteArray data;
    std::optional<QString> sourceBundleID;
    friend bool operator==(const CapturedImage &, const CapturedImage &) = default;
};

} // namespace ferrick::clipboard
