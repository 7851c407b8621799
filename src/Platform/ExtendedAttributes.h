#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ferrick::platform {

/// Extended attributes of files. Names are given without a namespace prefix;
/// the Live implementation stores them in the "user." namespace.
class ExtendedAttributes
{
public:
    enum class Result { Ok, Unsupported, Failed };

    virtual ~ExtendedAttributes() = default;

    /// Sets `name` on the open file `fd`. Unsupported when the file system keeps
    /// no such attributes; Failed for any other error.
    virtual Result set(int fd, const QString &name, const QByteArray &value) = 0;

    /// At most `maxSize` bytes of `name` on the file at `path` (links are not
    /// followed). Nothing when it is absent, unreadable or unsupported;
    /// `unsupported` is set when the file system keeps no such attributes.
    virtual std::optional<QByteArray> get(const QString &path, const QString &name, int maxSize,
                                          bool *unsupported = nullptr) = 0;
};

/// The file system's own attributes (fsetxattr / lgetxattr, "user." prefix).
class PosixExtendedAttributes final : public ExtendedAttributes
{
public:
    Result set(int fd, const QString &name, const QByteArray &value) override;
    std::optional<QByteArray> get(const QString &path, const QString &name, int maxSize,
                                  bool *unsupported = nullptr) override;
};

} // namespace ferrick::platform
