// The update archive: any bytes as the downloaded archive, extracted into an
// empty folder with small limits. Whatever it holds must stay inside the folder.
#include "FuzzInput.h"

#include "FerrickUpdate/engine/UpdateArchive.h"

#include <ftw.h>
#include <sys/stat.h>

namespace {

// Folders extracted without read or search permission would keep the next
// run's folder from being emptied: open them up first (parents before children).
int openUp(const char *path, const struct stat *st, int type, FTW *)
{
    if (type == FTW_D || type == FTW_DNR)
        ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ferrick::update;
    const QString archive = fuzz::inputFile(data, size, QStringLiteral("update.archive"));
    QDir destination(fuzz::scratch().filePath(QStringLiteral("out")));
    ::nftw(QFile::encodeName(destination.path()).constData(), openUp, 16, FTW_PHYS);
    destination.removeRecursively();
    if (!destination.mkpath(QStringLiteral(".")))
        __builtin_trap();
    UpdateArchive::Limits limits;
    limits.maxTotalBytes = 1 << 20;
    limits.maxEntries = 200;
    (void)UpdateArchive::extract(archive, destination.path(), limits);
    // Nothing may be written beside the destination (only the input and it).
    const QStringList beside = QDir(fuzz::scratch().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : beside)
        if (name != QLatin1String("update.archive") && name != QLatin1String("out"))
            __builtin_trap();
    return 0;
}
