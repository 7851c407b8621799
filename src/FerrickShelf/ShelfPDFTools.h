#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <stop_token>
#include <variant>
#include <vector>

namespace ferrick::shelf {

class ShelfPDFStagingRecord;

/// The five things the shelf makes out of PDFs and images.
enum class ShelfPDFAction { Rotate, Compress, Split, Merge, CombineImages };

namespace ShelfPDFActions {
/// In menu order.
const std::vector<ShelfPDFAction> &allCases();
/// "rotate", "compress", "split", "merge", "combineImages".
QString rawValue(ShelfPDFAction action);
/// Exact match only.
std::optional<ShelfPDFAction> fromRaw(const QString &raw);
/// The menu label.
QString title(ShelfPDFAction action);
/// The system symbol beside the label.
QString iconSystemName(ShelfPDFAction action);
} // namespace ShelfPDFActions

/// One job: the sources are read, never changed; the destination must not exist yet
/// (a file for every action but split, whose destination is the folder it creates).
struct ShelfPDFJob {
    ShelfPDFAction action = ShelfPDFAction::Rotate;
    QStringList sources;
    QString destination;
    friend bool operator==(const ShelfPDFJob &, const ShelfPDFJob &) = default;
};

/// A compression wrote a smaller file (`after` < `before`, both in bytes).
struct ShelfPDFWritten {
    qint64 before = 0;
    qint64 after = 0;
    friend bool operator==(const ShelfPDFWritten &, const ShelfPDFWritten &) = default;
};
/// A compression found nothing smaller and wrote nothing.
struct ShelfPDFAlreadySmall {
    friend bool operator==(const ShelfPDFAlreadySmall &, const ShelfPDFAlreadySmall &) = default;
};
using ShelfPDFCompressOutcome = std::variant<ShelfPDFWritten, ShelfPDFAlreadySmall>;

struct ShelfPDFResult {
    /// The files to put on the shelf, in order (the page files of a split).
    QStringList files;
    /// Present for compress only.
    std::optional<ShelfPDFCompressOutcome> compressOutcome;
    friend bool operator==(const ShelfPDFResult &, const ShelfPDFResult &) = default;
};

/// Every failure the tools report: one or two sentences fit for an alert.
class ShelfPDFError final : public std::runtime_error
{
public:
    explicit ShelfPDFError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

/// Tests on the name only; the file is never opened.
namespace ShelfPDFFiles {
bool isPDF(const QString &path);
/// png, jpg, jpeg, heic, tif, tiff, gif, bmp (any case).
bool isImage(const QString &path);
} // namespace ShelfPDFFiles

/// Stateless PDF operations over file paths. Each output is built in a hidden
/// ".shelf-pdf-<UUID>" folder beside the destination and moved into place last
/// without replacing anything, so a failed or stopped job leaves nothing
/// behind. Every error that leaves these functions is a ShelfPDFError (one
/// names the PDF module when it cannot be loaded). Any thread.
namespace ShelfPDFTools {
/// The most the streams a job decodes may inflate to, all together; past it
/// the checks stop (a content stream counts as drawing, an image is left as
/// it is). One content check stops at the first drawing command.
inline constexpr qint64 maxInflatedBytesPerJob = qint64(1) << 30;
/// The largest image whose samples a compression decodes.
inline constexpr qint64 maxImageSampleBytes = qint64(1) << 28;
/// The most one picture a combination reads may take decoded (four bytes a
/// pixel): a quarter of a job's bound, the rest being left to the page's
/// copies of its samples. Qt's image readers are allowed this much while the
/// combination runs; a picture that needs more is refused, saying so.
inline constexpr qint64 maxCombinedPictureBytes = maxInflatedBytesPerJob / 4;
/// The most a compression's rewrite inflates to recompress the document's
/// streams. Past it, streams keep the encoding they have: the rewrite then
/// takes time in proportion to the file, not to what its streams expand to.
inline constexpr qint64 maxRecompressedBytes = qint64(1) << 28;
/// What a job stopped before its end fails with.
inline const QString stoppedText = QStringLiteral("The job was stopped.");
/// Bytes decoded from streams by this thread's jobs so far (the bound shows in tests).
qint64 inflatedBytesOnThisThread();
/// Runs one job by its action; its staging folders are listed in `record`
/// while they exist. Once `stop` is requested the job ends at its next page,
/// image, object written or chunk decoded, removes what it staged and fails
/// with stoppedText.
ShelfPDFResult perform(const ShelfPDFJob &job, ShelfPDFStagingRecord *record = nullptr, std::stop_token stop = {});
/// The folder + name (+ "." + ext when ext is not empty) when free, else
/// name + " 2", " 3", … with the same extension rule.
QString freshURL(const QString &folder, const QString &name, const QString &ext);
/// Every page a quarter turn clockwise.
void rotate(const QString &source, const QString &destination);
/// One file per page, "<name> - <n>.pdf", in a new folder; gives them in page order.
QStringList split(const QString &source, const QString &directory);
/// The pages of all sources, in order.
void merge(const QStringList &sources, const QString &destination);
/// One page per image, upright and at its own pixel size in points, stored losslessly.
void combineImages(const QStringList &sources, const QString &destination);
/// A smaller copy, or nothing when none is smaller than the source.
ShelfPDFCompressOutcome compress(const QString &source, const QString &destination);
} // namespace ShelfPDFTools

} // namespace ferrick::shelf
