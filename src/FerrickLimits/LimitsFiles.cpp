/*
 * Finds the newest matching file in a folder tree and reads optional members out of JSON objects,
 * for the usage readers. freshestFile opens the root and hands the descriptor to walk, which
 * recurses through descriptor-relative calls and carries one best candidate through the whole
 * tree. The typed JSON reads go through optionalMember, which tells a missing member from one of
 * the wrong type. Nothing is remembered between calls.
 */
#include "FerrickLimits/LimitsFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>

#include <cmath>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace ferrick::limits::LimitsFiles {

namespace {

// Each level of the walk holds one descriptor open; a deeper tree is not
// followed further, so a pathological tree cannot exhaust the descriptor table.
constexpr int maxWalkDepth = 64;

// O_NOFOLLOW makes the open fail if a link has taken the folder's place since its entry was read,
// and O_DIRECTORY if another kind of file has.
constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Owns folderFd from the call on: fdopendir takes it over and closedir releases it, and when
// fdopendir fails it is closed by hand. folderPath only builds the result's path; entries are
// reached through the open descriptor.
void walk(int folderFd, const QByteArray &folderPath, int depth, const std::function<bool(const char *)> &accepts,
          std::optional<FreshFile> &best)
{
    DIR *dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.')
            continue; // hidden, ".", ".."
        unsigned char type = entry->d_type;
        struct stat info {};
        bool statted = false;
        // Some file systems leave d_type unknown, so the type then comes from fstatat. DT_LNK here
        // stands for whatever is neither a folder nor a regular file, all of which is skipped.
        if (type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            statted = true;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            // The root has depth 0, so folders down to depth 63 are read and the walk holds at
            // most 64 open at once.
            if (depth + 1 >= maxWalkDepth)
                continue;
            const int child = ::openat(::dirfd(dir), name, folderOpenFlags);
            if (child >= 0)
                walk(child, folderPath + '/' + name, depth + 1, accepts, best);
            continue;
        }
        if (type != DT_REG || !accepts(name))
            continue;
        if (!statted && ::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The entry may have been replaced since readdir reported its type.
        if (!S_ISREG(info.st_mode))
            continue;
        const double modified = modifiedAt(info);
        if (!best || modified > best->modified)
            best = FreshFile{QFile::decodeName(folderPath + '/' + name), modified};
    }
    ::closedir(dir);
}

} // namespace

double modifiedAt(const struct stat &info)
{
    // Around 1.7e9 seconds neighbouring doubles lie about 0.24 microseconds apart, so files
    // modified closer together than that can compare as equal.
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

bool isFolder(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<FreshFile> freshestFile(const QString &root, const std::function<bool(const char *)> &accepts)
{
    QByteArray native = QFile::encodeName(root);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    // The root itself may be a link to a folder; only links below it are passed over.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<FreshFile> best;
    // The loop above leaves a lone "/" in place; it becomes an empty prefix here so that paths
    // come out as "/name" and not "//name".
    walk(fd, native == "/" ? QByteArray() : native, 0, accepts, best);
    return best;
}

bool hasJsonLinesExtension(const char *name)
{
    const size_t length = std::strlen(name);
    // For "a.jsonl" the length is 7 and the comparison starts at index 1; ".jsonl" alone has
    // length 6 and is refused.
    return length > 6 && std::strcmp(name + length - 6, ".jsonl") == 0;
}

namespace {

/// The shared rule of the optional readers: absent or null leaves `out` empty
/// and succeeds; otherwise `convert` decides (none: the wrong JSON type).
template<typename T, typename Convert>
bool optionalMember(const QJsonObject &object, const QString &key, std::optional<T> &out, Convert convert)
{
    // Cleared first, so an absent member does not leave a value from an earlier read in place.
    out.reset();
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    out = convert(value);
    return out.has_value();
}

} // namespace

bool optionalNumber(const QJsonObject &object, const QString &key, std::optional<double> &out)
{
    return optionalMember(object, key, out, [](const QJsonValue &value) -> std::optional<double> {
        return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
    });
}

bool optionalInteger(const QJsonObject &object, const QString &key, std::optional<qint64> &out)
{
    return optionalMember(object, key, out, [](const QJsonValue &value) -> std::optional<qint64> {
        if (!value.isDouble())
            return std::nullopt;
        // 3.0 passes and 3.5 is refused. The range is tested before the cast below, because
        // converting a double that qint64 cannot hold is undefined.
        const double number = value.toDouble();
        // 2^63 is the first double past the range.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0
            || number >= 9223372036854775808.0)
            return std::nullopt;
        // toInteger keeps the exact value of integers beyond 2^53 that the text held.
        return value.toInteger(qint64(number));
    });
}

bool optionalObject(const QJsonObject &object, const QString &key, std::optional<QJsonObject> &out)
{
    return optionalMember(object, key, out, [](const QJsonValue &value) -> std::optional<QJsonObject> {
        return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
    });
}

bool optionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    return optionalMember(object, key, out, [](const QJsonValue &value) -> std::optional<QString> {
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    });
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A top-level array parses without an error, hence the second test.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(bytes);
    return !utf8.hasError();
}

QList<QByteArray> lines(const QByteArray &bytes)
{
    QList<QByteArray> result;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // Text after the last line feed counts as a piece too, so "a\n\nb" gives "a" and "b". A
        // carriage return stays in its piece.
        if (end < 0)
            end = bytes.size();
        if (end > start)
            result.append(bytes.mid(start, end - start));
        start = end + 1;
    }
    return result;
}

} // namespace ferrick::limits::LimitsFiles
