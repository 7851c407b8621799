#pragma once

// Helpers shared by the fuzz targets.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace fuzz {

/// The input as bytes (copied: Qt may keep what it is given).
inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// The input as text, the way the parsers receive text read from a file or a program.
inline QString text(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// A folder private to this run, removed at exit.
inline const QTemporaryDir &scratch()
{
    static const QTemporaryDir dir;
    return dir;
}

/// Writes the input to a file in the scratch folder and gives its path.
inline QString inputFile(const std::uint8_t *data, std::size_t size, const QString &name)
{
    const QString path = scratch().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        __builtin_trap();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace fuzz
