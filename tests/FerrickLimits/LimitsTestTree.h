/*
 * Gives tests a temporary folder to fill with files whose modification times they choose. Paths
 * are relative to that folder, and writing a file creates its parent folders, stores the bytes and
 * then sets the time. The folder and its contents are removed when the object is destroyed, so the
 * tree must outlive whatever reads from it.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ferrick::limits::test {

/// A temporary folder in which tests lay out fixture trees with chosen
/// modification times (seconds since 1970).
class LimitsTestTree
{
public:
    // Only builds the name and creates nothing, so it also serves for files meant to be missing.
    // Without an argument it gives the folder itself.
    QString path(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? m_dir.path() : QDir(m_dir.path()).filePath(relative);
    }

    /// Writes `bytes` at `relative` (making its folders) and sets its mtime.
    QString write(const QString &relative, const QByteArray &bytes, double modifiedAt = 1'000'000)
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(bytes);
        out.close();
        // The time is set after closing, because flushing the data would otherwise stamp the file
        // with the current time.
        setModified(file, modifiedAt);
        return file;
    }

    QString makeFolder(const QString &relative)
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }

    static void setModified(const QString &file, double modifiedAt)
    {
        // Splits the time into whole seconds and nanoseconds: 1000000.25 becomes 1000000 and
        // 250000000. The first entry is the access time and the second the modification time; both
        // get the same value. For a symbolic link the link's own time is set, not its target's.
        timespec times[2];
        times[0].tv_sec = time_t(modifiedAt);
        times[0].tv_nsec = long((modifiedAt - double(time_t(modifiedAt))) * 1e9);
        times[1] = times[0];
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    static double modifiedOf(const QString &file)
    {
        // Starts zeroed, so a file that cannot be examined gives 0. Unlike `setModified`, this
        // follows a symbolic link to its target.
        struct stat info {};
        ::stat(QFile::encodeName(file).constData(), &info);
        return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace ferrick::limits::test
