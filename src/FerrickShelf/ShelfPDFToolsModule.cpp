// The PDF module: the shelf's PDF tools over libqpdf. Built as a module of
// its own so that the program does not load libqpdf (and the JPEG library it
// brings) at start.
#include "FerrickShelf/ShelfPDFModule.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/Pl_StdioFile.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

#include "Platform/posix/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <zlib.h>

namespace ferrick::shelf {

// MARK: Files and staging

namespace {

using QPDFPtr = std::shared_ptr<QPDF>;

/// A failure of the file system, with the system's own description.
class FileSystemError final : public std::runtime_error
{
public:
    explicit FileSystemError(int code)
        : std::runtime_error(std::strerror(code))
    {
    }
};

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString describe(const std::exception &error)
{
    return QString::fromLocal8Bit(error.what());
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

/// Something, even a dangling link, is at the path.
bool occupied(const QString &path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

/// Moves a file or folder to a name that must still be free: never replaces.
void moveWithoutReplacing(const QString &from, const QString &to)
{
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return;
    const int code = errno;
    // File systems without the no-replace flag: a hard link fails on an
    // existing name just the same (files only).
    if (code == EINVAL && QFileInfo(from).isFile() && !QFileInfo(from).isSymLink()) {
        if (::link(native(from).constData(), native(to).constData()) != 0)
            throw FileSystemError(errno);
        ::unlink(native(from).constData());
        return;
    }
    throw FileSystemError(code);
}

QString stagedFile(const QString &folder)
{
    return folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".pdf");
}

/// The running call: where it lists its staging folders, what asks it to
/// stop, how it reads HEIF pictures; none outside a call.
thread_local const ShelfPDFModule::Call *jobCall = nullptr;

bool stopRequested()
{
    return jobCall && jobCall->stop.stop_requested();
}

/// Called between steps of a job: a stopped job ends here, and its staging
/// folder goes as the error unwinds.
void throwIfStopped()
{
    if (stopRequested())
        throw ShelfPDFError(ShelfPDFTools::stoppedText);
}

/// Runs `body` with a fresh hidden folder beside `destination` and removes
/// that folder afterwards, whatever happened. The folder is listed in the
/// job's record while it exists, so one a killed process left is found later.
template <typename Body>
auto staging(const QString &destination, Body &&body) -> decltype(body(QString()))
{
    const QString name = fileName(destination);
    if (occupied(destination))
        throw ShelfPDFError(QStringLiteral("Could not write ") + name
                            + QStringLiteral(": a file or folder already exists there."));
    const QString folder = QFileInfo(destination).absolutePath() + QStringLiteral("/.shelf-pdf-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const std::function<void(const QString &)> *closed =
        jobCall && jobCall->stagingClosed ? &jobCall->stagingClosed : nullptr;
    if (jobCall && jobCall->stagingOpened)
        jobCall->stagingOpened(folder);
    struct Cleanup {
        QString folder;
        const std::function<void(const QString &)> *closed;
        ~Cleanup()
        {
            if (occupied(folder))
                QDir(folder).removeRecursively();
            if (closed && !occupied(folder))
                (*closed)(folder);
        }
    } cleanup{folder, closed};
    if (::mkdir(native(folder).constData(), 0777) != 0)
        throw ShelfPDFError(QStringLiteral("Could not write ") + name + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(errno)));
    try {
        return body(folder);
    } catch (const ShelfPDFError &) {
        throw;
    } catch (const std::exception &error) {
        throw ShelfPDFError(QStringLiteral("Could not write ") + name + QStringLiteral(": ") + describe(error));
    }
}

enum class WriteOptions {
    /// The document as it is: encoded streams are copied as they are stored
    /// (none is decoded, so what a stream would expand to costs nothing
    /// here); unencoded ones are Flate-compressed.
    Plain,
    /// Object streams, every stream Flate-compressed at level 9 (what the
    /// streams decode to is read and compressed again).
    Compact,
    /// Object streams; streams as Plain writes them.
    CompactKeepingEncodings
};

/// The writer would otherwise decode, and compress anew, every stream whose
/// encoding is not Flate alone (chained filters, LZW, ASCII), whatever that
/// expands to.
void keepStoredEncodings(QPDF &document)
{
    for (QPDFObjectHandle object : document.getAllObjects())
        if (object.isStream() && !object.getDict().getKey("/Filter").isNull())
            object.setFilterOnWrite(false);
}

/// The file a document is written to: it stops the writer at its next write
/// (an object or a piece of one) once the job is asked to stop.
class StoppableOutput final : public Pl_StdioFile
{
public:
    using Pl_StdioFile::Pl_StdioFile;
    void write(unsigned char const *data, size_t length) override
    {
        throwIfStopped();
        Pl_StdioFile::write(data, length);
    }
};

/// Serialises the document into a new file; never writes over one.
void write(QPDF &document, const QString &target, WriteOptions options)
{
    const QString name = fileName(target);
    const int fd = ::open(native(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw ShelfPDFError(QStringLiteral("Could not write ") + name + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(errno)));
    FILE *file = ::fdopen(fd, "wb");
    if (!file) {
        const int code = errno;
        ::close(fd);
        throw ShelfPDFError(QStringLiteral("Could not write ") + name + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(code)));
    }
    struct Level {
        bool set = false;
        ~Level()
        {
            if (set)
                Pl_Flate::setCompressionLevel(Z_DEFAULT_COMPRESSION);
        }
    } level;
    try {
        // The writer keeps the description's pointer and reads it while writing.
        const QByteArray description = native(target);
        StoppableOutput output(description.constData(), file);
        if (options != WriteOptions::Compact)
            keepStoredEncodings(document);
        QPDFWriter writer(document);
        writer.setOutputPipeline(&output);
        if (options != WriteOptions::Plain) {
            Pl_Flate::setCompressionLevel(Z_BEST_COMPRESSION);
            level.set = true;
            writer.setObjectStreamMode(qpdf_o_generate);
            writer.setCompressStreams(true);
        }
        if (options == WriteOptions::Compact) {
            writer.setDecodeLevel(qpdf_dl_generalized);
            writer.setRecompressFlate(true);
        }
        writer.write();
    } catch (const ShelfPDFError &) {
        std::fclose(file);
        throw;
    } catch (const QPDFSystemError &error) {
        std::fclose(file);
        throw ShelfPDFError(QStringLiteral("Could not write ") + name + QStringLiteral(": ") + describe(error));
    } catch (const std::exception &) {
        std::fclose(file);
        throw ShelfPDFError(QStringLiteral("Could not serialize PDF pages for ") + name + QStringLiteral("."));
    }
    const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    const int code = errno;
    if (std::fclose(file) != 0 || !flushed)
        throw ShelfPDFError(QStringLiteral("Could not write ") + name + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(flushed ? errno : code)));
}

/// Writes the document to the destination through a staged file.
void save(QPDF &document, const QString &destination, WriteOptions options = WriteOptions::Plain)
{
    staging(destination, [&](const QString &folder) {
        const QString staged = stagedFile(folder);
        write(document, staged, options);
        moveWithoutReplacing(staged, destination);
    });
}

qint64 byteCount(const QString &path)
{
    struct stat info {};
    if (::stat(native(path).constData(), &info) != 0)
        throw ShelfPDFError(QStringLiteral("Could not read ") + fileName(path) + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        throw ShelfPDFError(QStringLiteral("Could not read the size of ") + fileName(path) + QStringLiteral("."));
    return qint64(info.st_size);
}

// MARK: Decoding within bounds

/// What one job may still inflate; installed for the job's duration on the thread that runs it.
struct InflateBudget {
    qint64 remaining = ShelfPDFTools::maxInflatedBytesPerJob;
};

thread_local InflateBudget *jobBudget = nullptr;
thread_local qint64 inflatedOnThread = 0;

/// Gives the calling thread a job budget unless one is in place (an operation
/// called from perform() shares perform()'s).
class BudgetScope
{
public:
    BudgetScope()
    {
        if (!jobBudget) {
            jobBudget = &m_budget;
            m_installed = true;
        }
    }
    ~BudgetScope()
    {
        if (m_installed)
            jobBudget = nullptr;
    }
    BudgetScope(const BudgetScope &) = delete;
    BudgetScope &operator=(const BudgetScope &) = delete;

private:
    InflateBudget m_budget;
    bool m_installed = false;
};

/// Thrown inside a pipeline to stop decoding; the pipeline's own flags say why.
class StopDecoding final : public std::runtime_error
{
public:
    StopDecoding()
        : std::runtime_error("decoding stopped")
    {
    }
};

/// The end of a decoding pipeline: counts what arrives against the job's
/// budget and a limit of its own, and stops the decoding past either.
class BoundedSink : public Pipeline
{
public:
    BoundedSink(const char *identifier, qint64 limit)
        : Pipeline(identifier, nullptr)
        , m_limit(limit)
    {
    }
    void write(unsigned char const *data, size_t length) override
    {
        if (stopRequested())
            throw StopDecoding();
        const qint64 size = qint64(length);
        inflatedOnThread += size;
        m_received += size;
        if (jobBudget) {
            jobBudget->remaining -= size;
            if (jobBudget->remaining < 0)
                stop();
        }
        if (m_received > m_limit)
            stop();
        take(data, length);
    }
    void finish() override {}
    /// The stream held more than the limit or the job's budget allowed: what
    /// was taken is incomplete.
    bool wasCut() const { return m_cut; }

protected:
    virtual void take(unsigned char const *data, size_t length) = 0;
    [[noreturn]] void stop()
    {
        m_cut = true;
        throw StopDecoding();
    }

private:
    qint64 m_limit;
    qint64 m_received = 0;
    bool m_cut = false;
};

/// Looks through a content stream as it is decoded for a token other than
/// "q" and "Q" (saving and restoring the graphics state draws nothing), and
/// stops at the first.
class DrawingScanner final : public BoundedSink
{
public:
    DrawingScanner()
        : BoundedSink("content", ShelfPDFTools::maxInflatedBytesPerJob)
    {
    }
    void finish() override { endToken(); }
    bool foundDrawing() const { return m_found; }

private:
    void take(unsigned char const *data, size_t length) override
    {
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = data[i];
            if (c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
                endToken();
                continue;
            }
            if (m_tokenLength == 0)
                m_blankToken = c == 'q' || c == 'Q';
            ++m_tokenLength;
        }
    }
    void endToken()
    {
        const bool drawing = m_tokenLength > 0 && !(m_tokenLength == 1 && m_blankToken);
        m_tokenLength = 0;
        if (drawing) {
            m_found = true;
            throw StopDecoding();
        }
    }

    qint64 m_tokenLength = 0;
    bool m_blankToken = false;
    bool m_found = false;
};

/// Keeps the decoded bytes, at most `limit` of them.
class BoundedBuffer final : public BoundedSink
{
public:
    BoundedBuffer(const char *identifier, qint64 limit)
        : BoundedSink(identifier, limit)
    {
    }
    std::string bytes;

private:
    void take(unsigned char const *data, size_t length) override
    {
        bytes.append(reinterpret_cast<const char *>(data), length);
    }
};

/// Decodes a stream into `sink`; false when the decoding failed or was not
/// possible. A stop asked for by the sink ends it early (and counts as a
/// failure); a stopped job ends here.
bool decodeInto(QPDFObjectHandle stream, BoundedSink &sink, qpdf_stream_decode_level_e level)
{
    bool attempted = false;
    bool ok = false;
    try {
        ok = stream.pipeStreamData(&sink, &attempted, 0, level, true, false);
    } catch (const std::exception &) {
        ok = false;
    }
    throwIfStopped();
    return ok && attempted;
}

// MARK: Reading

/// Whether a content stream does more than save and restore the graphics
/// state. The stream is read as it is decoded and only until the first
/// drawing command. A stream that cannot be decoded (an image codec, an
/// unknown or broken filter), or whose decoding would pass the job's budget,
/// counts as drawing.
bool hasDrawingCommands(QPDFObjectHandle stream)
{
    DrawingScanner scanner;
    const bool decoded = decodeInto(stream, scanner, qpdf_dl_generalized);
    return scanner.foundDrawing() || !decoded || scanner.wasCut();
}

bool hasPageContent(QPDFObjectHandle page)
{
    if (!page.isDictionary())
        return true;
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream())
        return hasDrawingCommands(contents);
    if (contents.isArray()) {
        const int count = contents.getArrayNItems();
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle part = contents.getArrayItem(i);
            if (!part.isStream() || hasDrawingCommands(part))
                return true;
        }
        return false;
    }
    return false;
}

bool hasAnnotations(QPDFObjectHandle page)
{
    QPDFObjectHandle annotations = page.getKey("/Annots");
    return annotations.isArray() && annotations.getArrayNItems() > 0;
}

struct OpenedPDF {
    QPDFPtr document;
    std::vector<QPDFPageObjectHelper> pages;
};

/// Opens and checks a source: readable, not locked, with at least one page
/// that shows something.
OpenedPDF readPDF(const QString &path)
{
    const QString name = fileName(path);
    const ShelfPDFError damaged(QStringLiteral("Could not read PDF pages from ") + name
                                + QStringLiteral(". The file may be damaged."));
    // Without blocking: a named pipe or device where the PDF should be is refused, never waited on.
    platform::RegularFile::Opened file = platform::RegularFile::open(path);
    if (file.status == platform::RegularFile::Status::NotRegular)
        throw ShelfPDFError(QStringLiteral("Could not read ") + name + QStringLiteral(": it is not a regular file."));
    if (file.status != platform::RegularFile::Status::Ok)
        throw damaged;
    const int descriptor = ::fcntl(file.fd.get(), F_DUPFD_CLOEXEC, 0);
    FILE *stream = descriptor < 0 ? nullptr : ::fdopen(descriptor, "rb");
    if (!stream) {
        const int code = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        throw ShelfPDFError(QStringLiteral("Could not read ") + name + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(code)));
    }
    OpenedPDF opened;
    try {
        opened.document = QPDF::create();
        opened.document->setSuppressWarnings(true);
        opened.document->processFile(native(path).constData(), stream, true);
        opened.pages = QPDFPageDocumentHelper(*opened.document).getAllPages();
    } catch (const QPDFExc &error) {
        if (error.getErrorCode() == qpdf_e_password)
            throw ShelfPDFError(name + QStringLiteral(" is locked. Open it with its password and save an unlocked copy first."));
        throw damaged;
    } catch (const std::exception &) {
        throw damaged;
    }
    if (opened.pages.empty())
        throw ShelfPDFError(name + QStringLiteral(" has no PDF pages."));
    bool content = false;
    try {
        for (QPDFPageObjectHelper &page : opened.pages) {
            QPDFObjectHandle object = page.getObjectHandle();
            if (hasAnnotations(object) || hasPageContent(object)) {
                content = true;
                break;
            }
        }
    } catch (const ShelfPDFError &) {
        throw;
    } catch (const std::exception &) {
        throw damaged;
    }
    if (!content)
        throw ShelfPDFError(name + QStringLiteral(" has no PDF page content."));
    return opened;
}

/// The page rotation in degrees, inherited through the page tree.
int rotationOf(QPDFPageObjectHelper &page)
{
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger())
        return int(rotate.getIntValue() % 360);
    if (rotate.isReal())
        return int(std::lround(rotate.getNumericValue())) % 360;
    return 0;
}

/// Every page carries its inherited resources, boxes and rotation, so it can
/// be copied on its own.
void makePagesSelfContained(OpenedPDF &opened)
{
    QPDFPageDocumentHelper(*opened.document).pushInheritedAttributesToPage();
}

std::shared_ptr<QPDF> emptyDocument()
{
    QPDFPtr document = QPDF::create();
    document->emptyPDF();
    return document;
}

void appendPage(QPDF &target, QPDFPageObjectHelper &page, int index, const QString &source)
{
    try {
        QPDFPageDocumentHelper(target).addPage(page, false);
    } catch (const std::exception &) {
        throw ShelfPDFError(QStringLiteral("Could not copy page ") + QString::number(index + 1) + QStringLiteral(" of ")
                            + fileName(source) + QStringLiteral("."));
    }
}

// MARK: Images in documents

/// An image stream's samples when they are 8-bit grey or RGB that this code
/// can read back: plain, generally filtered or a lone JPEG.
struct ImageSamples {
    int width = 0;
    int height = 0;
    int components = 0;
    std::string data;
    bool isJPEG = false;
};

int componentsOf(QPDFObjectHandle space)
{
    if (space.isName()) {
        if (space.getName() == "/DeviceRGB")
            return 3;
        if (space.getName() == "/DeviceGray")
            return 1;
        return 0;
    }
    if (space.isArray() && space.getArrayNItems() == 2 && space.getArrayItem(0).isNameAndEquals("/ICCBased")) {
        QPDFObjectHandle profile = space.getArrayItem(1);
        if (profile.isStream()) {
            QPDFObjectHandle n = profile.getDict().getKey("/N");
            if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3))
                return int(n.getIntValue());
        }
    }
    return 0;
}

bool isImageStream(QPDFObjectHandle object)
{
    return object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image");
}

std::vector<std::string> filtersOf(QPDFObjectHandle dict)
{
    std::vector<std::string> names;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isName())
        names.push_back(filter.getName());
    else if (filter.isArray())
        for (int i = 0; i < filter.getArrayNItems(); ++i)
            names.push_back(filter.getArrayItem(i).isName() ? filter.getArrayItem(i).getName() : std::string());
    return names;
}

std::optional<ImageSamples> samplesOf(QPDFObjectHandle stream)
{
    QPDFObjectHandle dict = stream.getDict();
    if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue())
        return std::nullopt;
    if (!dict.getKey("/BitsPerComponent").isInteger() || dict.getKey("/BitsPerComponent").getIntValue() != 8
        || dict.hasKey("/Decode") || !dict.getKey("/Width").isInteger() || !dict.getKey("/Height").isInteger())
        return std::nullopt;
    ImageSamples samples;
    samples.components = componentsOf(dict.getKey("/ColorSpace"));
    samples.width = int(std::clamp<long long>(dict.getKey("/Width").getIntValue(), 0, 1 << 16));
    samples.height = int(std::clamp<long long>(dict.getKey("/Height").getIntValue(), 0, 1 << 16));
    if (samples.components == 0 || samples.width < 1 || samples.height < 1)
        return std::nullopt;
    const std::vector<std::string> filters = filtersOf(dict);
    samples.isJPEG = filters.size() == 1 && filters.front() == "/DCTDecode";
    for (const std::string &filter : filters)
        if (filter == "/JPXDecode" || filter == "/JBIG2Decode" || filter == "/CCITTFaxDecode"
            || (filter == "/DCTDecode" && !samples.isJPEG))
            return std::nullopt;
    const qint64 expected = qint64(samples.width) * samples.height * samples.components;
    if (expected > ShelfPDFTools::maxImageSampleBytes)
        return std::nullopt;
    // Decoded only as far as the image's own size: a stream that inflates
    // past it is no image this code reads, however far it would go.
    BoundedBuffer buffer("image", expected);
    if (!decodeInto(stream, buffer, samples.isJPEG ? qpdf_dl_all : qpdf_dl_generalized)
        || qint64(buffer.bytes.size()) != expected)
        return std::nullopt;
    samples.data = std::move(buffer.bytes);
    return samples;
}

std::string encodeJPEG(const unsigned char *rows, int width, int height, int components, qsizetype stride)
{
    Pl_Buffer out("jpeg");
    Pl_DCT dct("jpeg", &out, JDIMENSION(width), JDIMENSION(height), components,
               components == 3 ? JCS_RGB : JCS_GRAYSCALE);
    for (int y = 0; y < height; ++y)
        dct.write(rows + y * stride, size_t(width) * size_t(components));
    dct.finish();
    const std::shared_ptr<Buffer> bytes = out.getBufferSharedPointer();
    return bytes ? std::string(reinterpret_cast<const char *>(bytes->getBuffer()), bytes->getSize()) : std::string();
}

qsizetype flateSize(const std::string &data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
                  uLong(data.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        return qsizetype(data.size());
    return qsizetype(size);
}

/// Image streams that serve as another image's mask keep their exact samples.
std::set<QPDFObjGen> masksIn(QPDF &document)
{
    std::set<QPDFObjGen> masks;
    for (QPDFObjectHandle object : document.getAllObjects()) {
        if (!isImageStream(object))
            continue;
        for (const char *key : {"/SMask", "/Mask"}) {
            QPDFObjectHandle mask = object.getDict().getKey(key);
            if (mask.isStream())
                masks.insert(mask.getObjGen());
        }
    }
    return masks;
}

void replaceWithJPEG(QPDFObjectHandle stream, const std::string &jpeg, int width, int height)
{
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    stream.replaceStreamData(jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
}

/// Only counts what it is given.
class CountingSink final : public BoundedSink
{
public:
    explicit CountingSink(qint64 limit)
        : BoundedSink("recompress", limit)
    {
    }

private:
    void take(unsigned char const *, size_t) override {}
};

/// The filters a compact rewrite decodes to compress again.
bool isGeneralFilter(const std::string &name)
{
    static const std::set<std::string> general{"/FlateDecode",   "/Fl",  "/LZWDecode",      "/LZW",
                                               "/ASCII85Decode", "/A85", "/ASCIIHexDecode", "/AHx"};
    return general.count(name) > 0;
}

/// How a compression writes the document. Its streams are recompressed only
/// while what they decode to, all together, stays within
/// maxRecompressedBytes (and the job's budget): a small file can hold streams
/// that expand a thousandfold, twice over when filters are chained, and
/// recompressing those would take time without bound. Past it the streams
/// keep their encodings. Only the streams the rewrite would decode are read,
/// each as it is decoded and only until the bound is passed.
WriteOptions compactOptionsFor(QPDF &document)
{
    CountingSink counted(ShelfPDFTools::maxRecompressedBytes);
    for (QPDFObjectHandle object : document.getAllObjects()) {
        if (!object.isStream())
            continue;
        QPDFObjectHandle dict = object.getDict();
        // Object and cross-reference streams of the source are not written again.
        if (dict.getKey("/Type").isNameAndEquals("/ObjStm") || dict.getKey("/Type").isNameAndEquals("/XRef"))
            continue;
        const std::vector<std::string> filters = filtersOf(dict);
        if (filters.empty() || !std::all_of(filters.begin(), filters.end(), isGeneralFilter))
            continue;
        decodeInto(object, counted, qpdf_dl_generalized);
        if (counted.wasCut())
            return WriteOptions::CompactKeepingEncodings;
    }
    return WriteOptions::Compact;
}

/// The ordinary rewrite's image step: every readable image that is not a
/// JPEG yet becomes one where that is smaller than its Flate form.
void storeImagesAsJPEGWhereSmaller(QPDF &document)
{
    const std::set<QPDFObjGen> masks = masksIn(document);
    for (QPDFObjectHandle object : document.getAllObjects()) {
        if (!isImageStream(object) || masks.count(object.getObjGen()))
            continue;
        throwIfStopped();
        const std::optional<ImageSamples> samples = samplesOf(object);
        if (!samples || samples->isJPEG)
            continue;
        const std::string jpeg =
            encodeJPEG(reinterpret_cast<const unsigned char *>(samples->data.data()), samples->width, samples->height,
                       samples->components, qsizetype(samples->width) * samples->components);
        if (!jpeg.empty() && qsizetype(jpeg.size()) < flateSize(samples->data))
            replaceWithJPEG(object, jpeg, samples->width, samples->height);
    }
}

/// Every readable image downscaled (to half, and to at most 1024 pixels a
/// side) and stored as JPEG. Pages, rotation, annotations, outline and
/// document information are the document's own and stay as they are.
/// True when some image changed.
bool downscaleImages(QPDF &document)
{
    const std::set<QPDFObjGen> masks = masksIn(document);
    bool changed = false;
    for (QPDFObjectHandle object : document.getAllObjects()) {
        if (!isImageStream(object) || masks.count(object.getObjGen()))
            continue;
        throwIfStopped();
        const std::optional<ImageSamples> samples = samplesOf(object);
        if (!samples)
            continue;
        const QImage::Format format = samples->components == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
        const QImage source(reinterpret_cast<const uchar *>(samples->data.data()), samples->width, samples->height,
                            qsizetype(samples->width) * samples->components, format);
        const double longest = std::max(samples->width, samples->height);
        const double scale = std::min(0.5, 1024.0 / longest);
        const int width = std::max(1, int(std::lround(samples->width * scale)));
        const int height = std::max(1, int(std::lround(samples->height * scale)));
        const QImage small = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(format);
        const std::string jpeg = encodeJPEG(small.constBits(), width, height, samples->components, small.bytesPerLine());
        if (jpeg.empty())
            continue;
        replaceWithJPEG(object, jpeg, width, height);
        changed = true;
    }
    return changed;
}

constexpr int imageSearchDepthLimit = 32;
constexpr int resourceSearchDictionaryLimit = 64;

struct VisitedPDFObjects {
    std::set<QPDFObjGen> dictionaries;
    std::set<QPDFObjGen> streams;
};

/// Adds an indirect object's identity; direct objects cannot be met twice.
bool firstVisit(std::set<QPDFObjGen> &seen, QPDFObjectHandle object)
{
    return !object.isIndirect() || seen.insert(object.getObjGen()).second;
}

bool hasImages(QPDFObjectHandle resources, int depth, VisitedPDFObjects &visited)
{
    if (depth >= imageSearchDepthLimit || !firstVisit(visited.dictionaries, resources))
        return false;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary() || !firstVisit(visited.dictionaries, xobjects))
        return false;
    for (const std::string &key : xobjects.getKeys()) {
        QPDFObjectHandle entry = xobjects.getKey(key);
        if (!entry.isStream() || !firstVisit(visited.streams, entry))
            continue;
        QPDFObjectHandle dict = entry.getDict();
        if (dict.getKey("/Subtype").isNameAndEquals("/Image"))
            return true;
        QPDFObjectHandle inner = dict.getKey("/Resources");
        if (inner.isDictionary() && hasImages(inner, depth + 1, visited))
            return true;
    }
    return false;
}

/// Some page shows an image, directly or through forms.
bool showsImages(const std::vector<QPDFPageObjectHelper> &pages)
{
    for (const QPDFPageObjectHelper &helper : pages) {
        QPDFObjectHandle node = const_cast<QPDFPageObjectHelper &>(helper).getObjectHandle();
        for (int looked = 0; looked < resourceSearchDictionaryLimit && node.isDictionary(); ++looked) {
            QPDFObjectHandle resources = node.getKey("/Resources");
            if (resources.isDictionary()) {
                VisitedPDFObjects visited;
                if (hasImages(resources, 0, visited))
                    return true;
                break;
            }
            node = node.getKey("/Parent");
        }
    }
    return false;
}

// MARK: Combining images

/// Lets Qt's image readers allocate up to the combination's bound for a
/// picture while it lives (their own default refuses photos of more than
/// about 30 megapixels, as if damaged), and puts the limit back after. One
/// job runs at a time.
class PictureAllocationScope
{
public:
    PictureAllocationScope()
        : m_before(QImageReader::allocationLimit())
    {
        const int bound = int(ShelfPDFTools::maxCombinedPictureBytes / (1024 * 1024));
        if (m_before > 0 && m_before < bound)
            QImageReader::setAllocationLimit(bound);
    }
    ~PictureAllocationScope() { QImageReader::setAllocationLimit(m_before); }
    PictureAllocationScope(const PictureAllocationScope &) = delete;
    PictureAllocationScope &operator=(const PictureAllocationScope &) = delete;

private:
    int m_before;
};

/// Refuses a picture of `size` that would take more than the combination's bound decoded.
void checkPictureSize(const QString &path, const QSize &size)
{
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    if (pixels * 4 <= ShelfPDFTools::maxCombinedPictureBytes)
        return;
    const qint64 mostMegapixels = ShelfPDFTools::maxCombinedPictureBytes / 4 / 1'000'000;
    throw ShelfPDFError(fileName(path) + QStringLiteral(" is too large to combine: ") + QString::number(size.width())
                        + QStringLiteral(" × ") + QString::number(size.height())
                        + QStringLiteral(" pixels is more than the ") + QString::number(mostMegapixels)
                        + QStringLiteral(" megapixels a picture may have."));
}

/// An image file read upright at full size.
QImage readUpright(const QString &path)
{
    const ShelfPDFError unreadable(QStringLiteral("Could not read ") + fileName(path) + QStringLiteral(" as an image."));
    if (jobCall && jobCall->isHeif && jobCall->readHeif && jobCall->isHeif(path)) {
        // Measured from the header first, so a photo over the bound is named
        // as too large rather than as unreadable.
        if (jobCall->heifSize) {
            if (const std::optional<QSize> size = jobCall->heifSize(path))
                checkPictureSize(path, *size);
        }
        std::optional<QImage> picture = jobCall->readHeif(path);
        if (!picture)
            throw unreadable;
        return *std::move(picture);
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    QImage image;
    if (size.isValid() && size.width() >= 1 && size.height() >= 1) {
        checkPictureSize(path, size);
        image = reader.read();
    }
    if (!image.isNull() && image.width() >= 1 && image.height() >= 1)
        return image;
    // A HEIC photo without the program's HEIF support is not a broken picture.
    if (jobCall && jobCall->heifMissing) {
        if (std::optional<QString> missing = jobCall->heifMissing(path))
            throw ShelfPDFError(*missing);
    }
    throw unreadable;
}

std::string packedSamples(const QImage &image, int components)
{
    std::string data;
    data.reserve(size_t(image.width()) * size_t(image.height()) * size_t(components));
    for (int y = 0; y < image.height(); ++y)
        data.append(reinterpret_cast<const char *>(image.constScanLine(y)), size_t(image.width()) * size_t(components));
    return data;
}

QPDFObjectHandle imageStream(QPDF &document, const std::string &samples, int width, int height, const char *space)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&document, samples);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return stream;
}

/// One page the image's size in points (a pixel a point), the image drawn over all of it.
void appendImagePage(QPDF &document, const QImage &image, const QString &source)
{
    const int width = image.width();
    const int height = image.height();
    QPDFObjectHandle picture;
    if (image.hasAlphaChannel()) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        std::string colour, alpha;
        colour.reserve(size_t(width) * size_t(height) * 3);
        alpha.reserve(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            const uchar *line = rgba.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                colour.append(reinterpret_cast<const char *>(line + 4 * x), 3);
                alpha.push_back(char(line[4 * x + 3]));
            }
        }
        picture = imageStream(document, colour, width, height, "/DeviceRGB");
        picture.getDict().replaceKey("/SMask", imageStream(document, alpha, width, height, "/DeviceGray"));
    } else if (image.isGrayscale()) {
        picture = imageStream(document, packedSamples(image.convertToFormat(QImage::Format_Grayscale8), 1), width, height,
                              "/DeviceGray");
    } else {
        picture = imageStream(document, packedSamples(image.convertToFormat(QImage::Format_RGB888), 3), width, height,
                              "/DeviceRGB");
    }
    try {
        const std::string drawing =
            "q " + std::to_string(width) + " 0 0 " + std::to_string(height) + " 0 0 cm /Im0 Do Q\n";
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                         QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                         QPDFObjectHandle::newInteger(width), QPDFObjectHandle::newInteger(height)}));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", picture);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&document, drawing));
        QPDFPageDocumentHelper(document).addPage(QPDFPageObjectHelper(document.makeIndirectObject(page)), false);
    } catch (const std::exception &) {
        throw ShelfPDFError(QStringLiteral("Could not make a PDF page from ") + fileName(source) + QStringLiteral("."));
    }
}

// MARK: The tools

void rotate(const QString &source, const QString &destination)
{
    const BudgetScope budget;
    OpenedPDF opened = readPDF(source);
    for (QPDFPageObjectHelper &page : opened.pages) {
        int turned = (rotationOf(page) + 90) % 360;
        if (turned < 0)
            turned += 360;
        page.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(turned));
    }
    save(*opened.document, destination);
}

QStringList split(const QString &source, const QString &directory)
{
    const BudgetScope budget;
    OpenedPDF opened = readPDF(source);
    makePagesSelfContained(opened);
    const QString base = QFileInfo(source).completeBaseName();
    return staging(directory, [&](const QString &folder) {
        QStringList names;
        for (int i = 0; i < int(opened.pages.size()); ++i) {
            throwIfStopped();
            const QPDFPtr page = emptyDocument();
            appendPage(*page, opened.pages[size_t(i)], i, source);
            const QString staged = stagedFile(folder);
            write(*page, staged, WriteOptions::Plain);
            const QString name = base + QStringLiteral(" - ") + QString::number(i + 1) + QStringLiteral(".pdf");
            moveWithoutReplacing(staged, folder + QLatin1Char('/') + name);
            names.append(name);
        }
        moveWithoutReplacing(folder, directory);
        QStringList files;
        for (const QString &name : names)
            files.append(directory + QLatin1Char('/') + name);
        return files;
    });
}

void merge(const QStringList &sources, const QString &destination)
{
    const BudgetScope budget;
    if (sources.isEmpty())
        throw ShelfPDFError(QStringLiteral("Choose at least one PDF to merge."));
    const QPDFPtr output = emptyDocument();
    // The sources stay open until the output is written: copied pages read their streams from them.
    std::vector<OpenedPDF> opened;
    for (const QString &source : sources) {
        throwIfStopped();
        opened.push_back(readPDF(source));
        makePagesSelfContained(opened.back());
        for (int i = 0; i < int(opened.back().pages.size()); ++i)
            appendPage(*output, opened.back().pages[size_t(i)], i, source);
    }
    save(*output, destination);
}

void combineImages(const QStringList &sources, const QString &destination)
{
    if (sources.isEmpty())
        throw ShelfPDFError(QStringLiteral("Choose at least one image to combine."));
    const QPDFPtr output = emptyDocument();
    const PictureAllocationScope allocation;
    for (const QString &source : sources) {
        throwIfStopped();
        appendImagePage(*output, readUpright(source), source);
    }
    save(*output, destination);
}

ShelfPDFCompressOutcome compress(const QString &source, const QString &destination)
{
    const BudgetScope budget;
    OpenedPDF rewritten = readPDF(source);
    const qint64 before = byteCount(source);
    return staging(destination, [&](const QString &folder) -> ShelfPDFCompressOutcome {
        QString candidate = stagedFile(folder);
        storeImagesAsJPEGWhereSmaller(*rewritten.document);
        write(*rewritten.document, candidate, compactOptionsFor(*rewritten.document));
        qint64 size = byteCount(candidate);
        if (size >= before && showsImages(rewritten.pages)) {
            // The images themselves are what is left to shrink: a second copy with smaller ones.
            OpenedPDF reduced = readPDF(source);
            if (downscaleImages(*reduced.document)) {
                const QString smaller = stagedFile(folder);
                write(*reduced.document, smaller, compactOptionsFor(*reduced.document));
                const qint64 smallerSize = byteCount(smaller);
                if (smallerSize < size) {
                    candidate = smaller;
                    size = smallerSize;
                }
            }
        }
        if (size >= before)
            return ShelfPDFAlreadySmall{};
        moveWithoutReplacing(candidate, destination);
        return ShelfPDFWritten{before, size};
    });
}

ShelfPDFResult perform(const ShelfPDFJob &job)
{
    const BudgetScope budget;
    throwIfStopped();
    if (job.sources.isEmpty())
        throw ShelfPDFError(QStringLiteral("No input files were selected."));
    ShelfPDFResult result;
    switch (job.action) {
    case ShelfPDFAction::Rotate:
        rotate(job.sources.front(), job.destination);
        result.files = {job.destination};
        break;
    case ShelfPDFAction::Compress: {
        const ShelfPDFCompressOutcome outcome = compress(job.sources.front(), job.destination);
        if (std::holds_alternative<ShelfPDFWritten>(outcome))
            result.files = {job.destination};
        result.compressOutcome = outcome;
        break;
    }
    case ShelfPDFAction::Split:
        result.files = split(job.sources.front(), job.destination);
        break;
    case ShelfPDFAction::Merge:
        merge(job.sources, job.destination);
        result.files = {job.destination};
        break;
    case ShelfPDFAction::CombineImages:
        combineImages(job.sources, job.destination);
        result.files = {job.destination};
        break;
    }
    return result;
}

/// The whole job, or one tool on its own with what it made as a job's result.
ShelfPDFResult run(ShelfPDFModule::Operation operation, const ShelfPDFJob &job)
{
    using ShelfPDFModule::Operation;
    const QString source = job.sources.value(0);
    ShelfPDFResult result;
    switch (operation) {
    case Operation::Job:
        return perform(job);
    case Operation::Rotate:
        rotate(source, job.destination);
        result.files = {job.destination};
        break;
    case Operation::Split:
        result.files = split(source, job.destination);
        break;
    case Operation::Merge:
        merge(job.sources, job.destination);
        result.files = {job.destination};
        break;
    case Operation::CombineImages:
        combineImages(job.sources, job.destination);
        result.files = {job.destination};
        break;
    case Operation::Compress:
        result.compressOutcome = compress(source, job.destination);
        break;
    }
    return result;
}

} // namespace

} // namespace ferrick::shelf

extern "C" __attribute__((visibility("default"))) ferrick::shelf::ShelfPDFModule::Outcome
ferrick_shelf_pdf_run(const ferrick::shelf::ShelfPDFModule::Call &call)
{
    using namespace ferrick::shelf;
    struct CallScope {
        explicit CallScope(const ShelfPDFModule::Call &call) { jobCall = &call; }
        ~CallScope() { jobCall = nullptr; }
    } scope(call);
    // Nothing is thrown across the module's edge.
    try {
        return run(call.operation, call.job);
    } catch (const ShelfPDFError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("The PDF job failed: ") + QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("The PDF job failed.");
    }
}

extern "C" __attribute__((visibility("default"))) qint64 ferrick_shelf_pdf_inflated_bytes_on_this_thread()
{
    return ferrick::shelf::inflatedOnThread;
}

static_assert(std::is_same_v<decltype(&ferrick_shelf_pdf_run), ferrick::shelf::ShelfPDFModule::Run>);
static_assert(std::is_same_v<decltype(&ferrick_shelf_pdf_inflated_bytes_on_this_thread),
                             ferrick::shelf::ShelfPDFModule::InflatedBytesOnThisThread>);
