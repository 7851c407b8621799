/*
 * Gives the program the PDF tools without doing PDF work here: an operation is packed into a
 * ShelfPDFModule::Call, handed to a function looked up in a loadable module, and the answer
 * unpacked. That answer is either a result or a message, and a message becomes a ShelfPDFError
 * thrown on this side. The call also carries callbacks, through which the module reaches the
 * staging record and the HEIF reader. The action table, the file name tests and freshURL need no
 * module.
 */
#include "FerrickShelf/ShelfPDFTools.h"

#include "FerrickShelf/HeifImage.h"
#include "FerrickShelf/ShelfPDFModule.h"
#include "FerrickShelf/ShelfPDFStagingRecord.h"
#include "Platform/Logger.h"
#include "Platform/modules/LoadableModule.h"
#include "Platform/modules/ModuleFailureText.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace ferrick::shelf {

// MARK: Actions and file kinds

namespace ShelfPDFActions {

namespace {
struct Traits {
    ShelfPDFAction action;
    const char *raw;
    const char *title;
    const char *icon;
};
// Searched by action and by raw name, the first match winning, so both must stay unique. A new
// action needs a row here and a place in allCases(), which keeps its own list.
constexpr Traits traits[] = {
    {ShelfPDFAction::Rotate, "rotate", "Rotate", "rotate.right"},
    {ShelfPDFAction::Compress, "compress", "Compress", "arrow.down.right.and.arrow.up.left"},
    {ShelfPDFAction::Split, "split", "Split into pages", "doc.on.doc"},
    {ShelfPDFAction::Merge, "merge", "Merge PDFs", "doc.on.doc.fill"},
    {ShelfPDFAction::CombineImages, "combineImages", "Combine into PDF", "photo.on.rectangle"},
};
const Traits &traitsOf(ShelfPDFAction action)
{
    for (const Traits &entry : traits)
        if (entry.action == action)
            return entry;
    // Reached when an action has no row; the reference returned must still point at something, so
    // Rotate's row serves.
    return traits[0];
}
} // namespace

const std::vector<ShelfPDFAction> &allCases()
{
    static const std::vector<ShelfPDFAction> cases{ShelfPDFAction::Rotate, ShelfPDFAction::Compress,
                                                   ShelfPDFAction::Split, ShelfPDFAction::Merge,
                                                   ShelfPDFAction::CombineImages};
    return cases;
}

QString rawValue(ShelfPDFAction action)
{
    return QString::fromLatin1(traitsOf(action).raw);
}

std::optional<ShelfPDFAction> fromRaw(const QString &raw)
{
    // Case counts: "combineImages" is found, "combineimages" gives nullopt.
    for (const Traits &entry : traits)
        if (raw == QLatin1String(entry.raw))
            return entry.action;
    return std::nullopt;
}

QString title(ShelfPDFAction action)
{
    return QString::fromLatin1(traitsOf(action).title);
}

QString iconSystemName(ShelfPDFAction action)
{
    return QString::fromLatin1(traitsOf(action).icon);
}

} // namespace ShelfPDFActions

namespace ShelfPDFFiles {

bool isPDF(const QString &path)
{
    // The suffix is what follows the last dot, so "a.b.PDF" passes and a name without a dot does
    // not.
    return QFileInfo(path).suffix().toLower() == QLatin1String("pdf");
}

bool isImage(const QString &path)
{
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("heic"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                        QStringLiteral("gif"), QStringLiteral("bmp")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

} // namespace ShelfPDFFiles

// MARK: Operations

namespace ShelfPDFModule {

// A module that cannot be loaded is reported as the Outcome's string, just like a failed job, so
// the caller has one check for both. The loader's own reason goes to the log.
Outcome run(const QString &fileName, const Call &call)
{
    const std::variant<void *, QString> entry = platform::LoadableModule::entry(fileName, runEntry);
    if (const QString *why = std::get_if<QString>(&entry)) {
        platform::Logger(QStringLiteral("app.ferrick.shelf"), QStringLiteral("pdf"))
            .error(QStringLiteral("the PDF module could not be loaded: %1").arg(*why));
        return QStringLiteral("The PDF tools are not available: their module %1 %2.")
            .arg(fileName, platform::ModuleFailureText::state(fileName));
    }
    // The lookup gives an untyped pointer; the module's static_assert holds its function to the
    // type Run.
    return reinterpret_cast<Run>(std::get<void *>(entry))(call);
}

} // namespace ShelfPDFModule

namespace {

/// Runs `operation` over `job` in the PDF module; its failure is thrown as a ShelfPDFError.
ShelfPDFResult run(ShelfPDFModule::Operation operation, ShelfPDFJob job, ShelfPDFStagingRecord *record = nullptr,
                   std::stop_token stop = {})
{
    ShelfPDFModule::Call call;
    call.operation = operation;
    call.job = std::move(job);
    // The callbacks keep the bare pointer, so the record must outlive the call. Without a record
    // they stay empty, which the module tests before calling them.
    if (record) {
        call.stagingOpened = [record](const QString &folder) { record->opened(folder); };
        call.stagingClosed = [record](const QString &folder) { record->closed(folder); };
    }
    call.stop = std::move(stop);
    call.isHeif = [](const QString &path) { return HeifImage::isHeif(path); };
    call.readHeif = [](const QString &path) { return HeifImage::readUpright(path); };
    call.heifSize = [](const QString &path) { return HeifImage::pictureSize(path); };
    call.heifMissing = [](const QString &path) { return HeifImage::missingSupport(path); };
    ShelfPDFModule::Outcome outcome =
        ShelfPDFModule::run(QString::fromLatin1(ShelfPDFModule::moduleFileName), call);
    // The module lets no exception cross its edge, so the failure arrives as text and is thrown
    // here.
    if (QString *error = std::get_if<QString>(&outcome))
        throw ShelfPDFError(*error);
    return std::get<ShelfPDFResult>(std::move(outcome));
}

ShelfPDFJob job(const QStringList &sources, const QString &destination)
{
    // Rotate has no effect here: the module reads the action for Operation::Job alone, and these
    // jobs go with a specific operation.
    return ShelfPDFJob{ShelfPDFAction::Rotate, sources, destination};
}

} // namespace

namespace ShelfPDFTools {

qint64 inflatedBytesOnThisThread()
{
    const std::variant<void *, QString> entry = platform::LoadableModule::entry(
        QString::fromLatin1(ShelfPDFModule::moduleFileName), ShelfPDFModule::inflatedBytesEntry);
    const auto *read = std::get_if<void *>(&entry);
    // The count is kept per thread, so ask on the thread that ran the jobs. It is 0 when the
    // module cannot be loaded.
    return read ? reinterpret_cast<ShelfPDFModule::InflatedBytesOnThisThread>(*read)() : 0;
}

QString freshURL(const QString &folder, const QString &name, const QString &ext)
{
    // Taken by anything at the path, even a dangling link.
    const auto occupied = [](const QString &path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    };
    const auto candidate = [&](const QString &base) {
        return folder + QLatin1Char('/') + base + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
    };
    QString path = candidate(name);
    // With "a.pdf" and "a 2.pdf" taken, this gives "a 3.pdf". Nothing is reserved: the name can be
    // taken before the job ends, and the module's final move then fails rather than replace it.
    for (int n = 2; occupied(path); ++n)
        path = candidate(name + QLatin1Char(' ') + QString::number(n));
    return path;
}

void rotate(const QString &source, const QString &destination)
{
    run(ShelfPDFModule::Operation::Rotate, job({source}, destination));
}

QStringList split(const QString &source, const QString &directory)
{
    return run(ShelfPDFModule::Operation::Split, job({source}, directory)).files;
}

void merge(const QStringList &sources, const QString &destination)
{
    run(ShelfPDFModule::Operation::Merge, job(sources, destination));
}

void combineImages(const QStringList &sources, const QString &destination)
{
    run(ShelfPDFModule::Operation::CombineImages, job(sources, destination));
}

ShelfPDFCompressOutcome compress(const QString &source, const QString &destination)
{
    return run(ShelfPDFModule::Operation::Compress, job({source}, destination)).compressOutcome.value_or(
        ShelfPDFAlreadySmall{});
}

ShelfPDFResult perform(const ShelfPDFJob &job, ShelfPDFStagingRecord *record, std::stop_token stop)
{
    // The one tool here that passes on a record and a stop token; the others run unlisted and to
    // their end.
    return run(ShelfPDFModule::Operation::Job, job, record, std::move(stop));
}

} // namespace ShelfPDFTools

} // namespace ferrick::shelf
