/*
 * Carries a clipboard change from reading to storage. handlePasteboardChange opens a loop,
 * startAttempt reads and judges the copy on the read queue, readFinished lets ingest pick at most
 * one row on the main queue and passes it to the store, and attemptDone starts another attempt or
 * ends the loop. Code that writes to the clipboard itself arms an echo slot first, and ingest
 * drops the copy that matches it. Judging, ingesting and suppressEcho try the forms in the same
 * order (files, multi, rich, text, image); a change to one must be made in all three.
 */
#include "FerrickClipboard/ClipboardCaptureService.h"

#include "FerrickClipboard/ClipboardFilePayload.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardItem.h"
#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickClipboard/IgnoreListStore.h"
#include "FerrickClipboard/ImageThumbnailer.h"
#include "FerrickClipboard/MultiRepresentationPayload.h"
#include "FerrickClipboard/PasteboardContentReading.h"
#include "FerrickClipboard/PasteboardObserver.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickClipboard/PasteboardWriterIdentifying.h"
#include "FerrickClipboard/PrivacyFilter.h"
#include "FerrickClipboard/RichRepUTI.h"
#include "FerrickClipboard/RichTextPayload.h"
#include "Platform/DefaultsStore.h"
#include "Platform/MainQueue.h"
#include "Platform/Pasteboard.h"
#include "Platform/SerialQueue.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace ferrick::clipboard {

namespace {

const platform::Logger &log()
{
    return ClipboardLogger::capture();
}

// The fixed seed makes a hash armed on the main thread comparable with the one judge() works out
// later on the read queue.
std::size_t hashBytes(const QByteArray &bytes)
{
    return qHash(bytes, 0);
}

// RTF and HTML of one copy kept together, with the text that the privacy test judges and the
// history item receives.
struct MultiCandidate {
    MultiRepresentationPayload payload;
    QString plainText;
};

struct RichCandidate {
    QByteArray data;
    ClipboardItemKind kind;
    QString plainText;
};

// Empty text counts as none, so a picture that comes with an empty string is still treated as a
// picture.
bool hasText(const PasteboardSnapshot &s)
{
    return s.text && !s.text->isEmpty();
}

// Needs both RTF and HTML. Whenever it declines, richCandidate gets the same snapshot and may
// still take one of the two.
std::optional<MultiCandidate> multiCandidate(const PasteboardSnapshot &s)
{
    if (!s.rtfData || !s.htmlData)
        return std::nullopt;
    // The RTF must parse even if the clipboard offers its own text; otherwise the copy is left for
    // richCandidate, which can fall back to the HTML.
    const auto rtfText = RichTextPayload::plainTextFromRTF(*s.rtfData);
    if (!rtfText)
        return std::nullopt;
    const QString plain = hasText(s) ? *s.text : *rtfText;
    if (plain.isEmpty())
        return std::nullopt;
    QMap<QString, QByteArray> reps{{RichRepUTI::rtf(), *s.rtfData}, {RichRepUTI::html(), *s.htmlData}};
    // Only text the clipboard really offered becomes a plain representation; text derived from the
    // RTF serves as plainText alone.
    if (hasText(s))
        reps.insert(RichRepUTI::plain(), s.text->toUtf8());
    MultiRepresentationPayload payload(reps);
    // The cap applies to the payload as a whole, while richCandidate measures each form by itself:
    // 6 MiB of RTF with 6 MiB of HTML is too much here, yet the RTF alone fits within 10 MiB.
    if (payload.byteSize() > ClipboardCaptureService::maxRichBytes)
        return std::nullopt;
    return MultiCandidate{payload, plain};
}

// Prefers RTF and turns to HTML when the RTF is absent, over the cap, unparseable or without text.
// A form that yields no plain text is not taken.
std::optional<RichCandidate> richCandidate(const PasteboardSnapshot &s)
{
    if (s.rtfData && s.rtfData->size() <= ClipboardCaptureService::maxRichBytes) {
        const auto rtfText = RichTextPayload::plainTextFromRTF(*s.rtfData);
        std::optional<QString> plain;
        // The clipboard's own text is preferred, but only if the RTF parses, so broken RTF is not
        // stored on the strength of the text beside it.
        if (hasText(s))
            plain = rtfText ? s.text : std::nullopt;
        else
            plain = rtfText;
        if (plain && !plain->isEmpty())
            return RichCandidate{*s.rtfData, ClipboardItemKind::Rtf, *plain};
    }
    if (s.htmlData && s.htmlData->size() <= ClipboardCaptureService::maxRichBytes) {
        // HTML is converted only when the clipboard has no text of its own.
        const auto plain = hasText(s) ? s.text : RichTextPayload::plainTextFromHTML(*s.htmlData);
        if (plain && !plain->isEmpty())
            return RichCandidate{*s.htmlData, ClipboardItemKind::Html, *plain};
    }
    return std::nullopt;
}

// Only the last part of each path goes in, so the names of enclosing folders play no part in the
// privacy test.
QString fileNames(const QList<QUrl> &urls)
{
    QStringList names;
    for (const QUrl &url : urls)
        names.append(url.fileName());
    return names.join(QStringLiteral(", "));
}

} // namespace

/// One read copy with everything the rules and the store need of it that
/// takes time in proportion to its size, worked out on the read queue. Each
/// form is worked out only where ingest() can reach it: the multi and rich
/// candidates as ingest() finds them, the text only without either.
struct ClipboardCaptureService::JudgedCopy {
    PasteboardSnapshot snapshot;
    /// Files: the privacy text is the names joined with ", ".
    bool fileNamesLookSecret = false;
    /// Files: the payload (none when it cannot be built) and the first file's
    /// thumbnail, which decodes a picture of up to tens of megabytes.
    std::optional<ClipboardFilePayload> filePayload;
    std::optional<QByteArray> fileThumbnail;
    /// A picture (no other form): its hash for the echo check (tens of
    /// milliseconds for a picture of 25 MiB), its pixel size and thumbnail.
    std::size_t imageHash = 0;
    // Also unset for a picture over maxImageBytes, which is why captureImage must test the byte
    // size before it reads a missing size as undecodable.
    std::optional<ImageThumbnailer::PixelSize> imageSize;
    std::optional<QByteArray> imageThumbnail;
    std::optional<MultiCandidate> multi;
    quint64 multiHash = 0;
    // Serialized on the read queue so that ingest() only has to hand it on.
    QByteArray multiPayload;
    std::optional<RichCandidate> rich;
    std::size_t richHash = 0;
    /// The multi or rich candidate's plain text looks like a secret; one of
    /// its representations holds a high-confidence one.
    bool candidateTextLooksSecret = false;
    bool candidateDataHoldsSecret = false;
    /// Plain text (neither candidate): the text rule, the UTF-8 length and
    /// the payload when the length is within the payload bounds.
    bool textLooksSecret = false;
    qint64 textUtf8Size = 0;
    // Unset for short texts as well as for those over the cap; textUtf8Size tells the two apart.
    std::optional<QByteArray> textPayload;

    using FileThumbnail = std::function<std::optional<QByteArray>(const QString &path, double maxDimension)>;
    static std::shared_ptr<const JudgedCopy> judge(PasteboardSnapshot snapshot,
                                                   const std::function<bool(const QString &)> &looksSecret,
                                                   const FileThumbnail &fileThumbnail);
};

// Runs on the read queue and touches no field of the service: what it needs comes in as arguments
// or constants. The result is shared as const, so the main thread can read it without a lock.
std::shared_ptr<const ClipboardCaptureService::JudgedCopy>
ClipboardCaptureService::JudgedCopy::judge(PasteboardSnapshot snapshot,
                                           const std::function<bool(const QString &)> &looksSecret,
                                           const FileThumbnail &fileThumbnail)
{
    auto copy = std::make_shared<JudgedCopy>();
    copy->snapshot = std::move(snapshot);
    // Refers to the snapshot inside the copy, since the parameter has been moved from and must not
    // be read again.
    const PasteboardSnapshot &s = copy->snapshot;
    if (!s.fileURLs.isEmpty()) {
        copy->fileNamesLookSecret = looksSecret(fileNames(s.fileURLs));
        // The thumbnail stands for the first entry only, and front() relies on a built payload
        // having at least one.
        if ((copy->filePayload = ClipboardFilePayload::fromURLs(s.fileURLs)))
            copy->fileThumbnail = fileThumbnail(copy->filePayload->entries().front().path, thumbnailSize);
    }
    // A file copy whose payload cannot be built goes on to the other forms.
    if ((copy->multi = multiCandidate(s))) {
        copy->multiHash = copy->multi->payload.canonicalHash();
        copy->multiPayload = copy->multi->payload.serialized();
        copy->candidateTextLooksSecret = looksSecret(copy->multi->plainText);
        const auto &reps = copy->multi->payload.reps();
        // Each representation is tested by itself, because markup can carry text that the plain
        // text does not show.
        copy->candidateDataHoldsSecret = std::any_of(reps.constBegin(), reps.constEnd(), [](const QByteArray &data) {
            return PrivacyFilter::representationContainsHighConfidenceSecret(data);
        });
    } else if ((copy->rich = richCandidate(s))) {
        copy->richHash = hashBytes(copy->rich->data);
        copy->candidateTextLooksSecret = looksSecret(copy->rich->plainText);
        copy->candidateDataHoldsSecret = PrivacyFilter::representationContainsHighConfidenceSecret(copy->rich->data);
    } else if (hasText(s)) {
        copy->textLooksSecret = looksSecret(*s.text);
        QByteArray utf8 = s.text->toUtf8();
        copy->textUtf8Size = utf8.size();
        // A text of 1025 to 10485760 UTF-8 bytes gets a payload; one of 1024 bytes, or one over
        // the cap, gets none.
        if (utf8.size() >= textPayloadThreshold && utf8.size() <= maxRichBytes)
            copy->textPayload = std::move(utf8);
    } else if (const std::optional<QByteArray> bytes = copy->filePayload ? std::nullopt : s.resolvedImageData()) {
        // Skipped when a file payload exists, because captureFiles then settles the copy. The hash
        // is taken even over the size cap, since captureImage checks for an echo before it checks
        // the size.
        copy->imageHash = hashBytes(*bytes);
        if (bytes->size() <= maxImageBytes && (copy->imageSize = ImageThumbnailer::pixelSize(*bytes)))
            copy->imageThumbnail = ImageThumbnailer::thumbnail(*bytes, thumbnailSize);
    }
    return copy;
}

ClipboardCaptureService::ClipboardCaptureService(Dependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_self(std::make_shared<ClipboardCaptureService *>(this))
    , m_readQueue(std::make_unique<platform::SerialQueue>(QStringLiteral("com.ondrel.clipboard.content-read")))
{
    // Without a stored setting, capture runs and copies from other devices are recorded.
    m_isPaused = m_deps.defaults.boolValue(pausedKey()).value_or(false);
    m_recordsUniversalClipboard = m_deps.defaults.boolValue(recordUniversalClipboardKey()).value_or(true);
    // Filling in the defaults here lets judge() call both functions without testing whether they
    // are set.
    if (!m_deps.judgeText)
        m_deps.judgeText = [](const QString &text) { return PrivacyFilter::looksLikeSecret(text); };
    if (!m_deps.fileThumbnail)
        m_deps.fileThumbnail = [](const QString &path, double maxDimension) {
            return FileIconThumbnailer::thumbnail(path, maxDimension);
        };
}

ClipboardCaptureService::~ClipboardCaptureService()
{
    // Reads still queued finish (each has a deadline) and the thread is
    // joined before the service's fields go; their results find no service.
    *m_self = nullptr;
    // Queued reads hold plain pointers to the read gate and the main queue, so both must outlive
    // this join.
    m_readQueue.reset();
}

// Also takes effect on a read under way, because readFinished tests the flag again. A row already
// handed to the store is still written.
void ClipboardCaptureService::setPaused(bool paused)
{
    m_isPaused = paused;
    m_deps.defaults.setValue(pausedKey(), paused);
    log().notice(paused ? QStringLiteral("capture paused by the user") : QStringLiteral("capture resumed by the user"));
}

void ClipboardCaptureService::setRecordsUniversalClipboard(bool records)
{
    m_recordsUniversalClipboard = records;
    m_deps.defaults.setValue(recordUniversalClipboardKey(), records);
    log().notice(records ? QStringLiteral("Phone clipboard recording enabled by the user")
                         : QStringLiteral("Phone clipboard recording disabled by the user"));
}

// Unlike the two settings above, this one is not written to the defaults and ends with the
// service.
void ClipboardCaptureService::setCaptureSuppressed(bool suppressed)
{
    m_captureSuppressed = suppressed;
    log().notice(suppressed
                     ? QStringLiteral("capture SUPPRESSED by the test channel — copies are being dropped on purpose")
                     : QStringLiteral("capture resumed"));
}

// ---------------------------------------------------------------------------
// The capture loop

void ClipboardCaptureService::handlePasteboardChange(std::function<void()> then)
{
    // Any number of changes during a running loop collapse into one further read. `then` runs
    // here, before that read has taken place.
    if (m_readInFlight) {
        m_rereadRequested = true;
        if (then)
            then();
        return;
    }
    m_readInFlight = true;
    m_rereadRequested = false;
    m_loopCompletion = std::move(then);
    startAttempt();
}

void ClipboardCaptureService::startAttempt()
{
    // Each refusal goes through attemptDone, as otherwise m_readInFlight would stay set and no
    // later change would be read.
    if (m_isPaused || m_captureSuppressed || !m_deps.contentReader) {
        attemptDone();
        return;
    }
    m_pasteboardAccess = m_deps.access.currentAccess();
    if (m_pasteboardAccess != PasteboardAccessState::Reads) {
        attemptDone();
        return;
    }
    const FrontmostApplication front = m_deps.frontmost ? m_deps.frontmost() : FrontmostApplication{};
    // Taken before the read. If the clipboard changes in between, the count is too low rather than
    // too high, which can keep an echo slot a little longer but does not expire one early.
    const std::optional<qint64> count =
        m_deps.changeCount ? std::optional<qint64>(m_deps.changeCount->count()) : std::nullopt;
    // m_self is a shared cell holding the service's address. Queued work keeps a weak reference to
    // the cell and no `this`, so it can outlast the service.
    std::weak_ptr<ClipboardCaptureService *> weak = m_self;
    m_readQueue->async([weak, reader = m_deps.contentReader, gate = &m_deps.readGate, queue = &m_deps.mainQueue,
                        judgeText = m_deps.judgeText, fileThumbnail = m_deps.fileThumbnail, front, count] {
        auto snapshot = gate->withLock([&] { return reader->readContent(front); });
        // Judged here, outside the gate: a copy of many megabytes costs its
        // tests time that must not hold up the main thread, nor dictation's
        // reads of the clipboard.
        std::shared_ptr<const JudgedCopy> copy;
        // A failed read leaves the copy null, and it is still posted so that readFinished can end
        // the attempt.
        if (snapshot)
            copy = JudgedCopy::judge(std::move(*snapshot), judgeText, fileThumbnail);
        queue->post([weak, copy = std::move(copy), count]() mutable {
            const auto alive = weak.lock();
            // Locking keeps the cell alive, not the service, so the address inside must be tested
            // too. It cannot be cleared during the call, since the service is used and destroyed
            // on the main thread.
            if (alive && *alive)
                (*alive)->readFinished(std::move(copy), count);
        });
    });
}

void ClipboardCaptureService::readFinished(std::shared_ptr<const JudgedCopy> copy, std::optional<qint64> countAtRead)
{
    m_pasteboardAccess = m_deps.access.currentAccess();
    m_pendingInsert.reset();
    // The user may have paused capture while the read was running; the copy is then discarded.
    if (!m_isPaused && !m_captureSuppressed && copy)
        ingest(*copy, countAtRead);
    // The copy is released on the read queue: handing tens of megabytes back
    // to the system takes it tens of milliseconds.
    if (copy)
        m_readQueue->async([copy = std::move(copy)] {});
    // Moved out before the store is called, so the member is empty again for the next attempt.
    std::optional<PendingInsert> pending = std::exchange(m_pendingInsert, std::nullopt);
    if (!pending) {
        attemptDone();
        return;
    }
    // The row is written on the database's own thread: a commit waits for the
    // disk, which must not hold up the interface. The capture loop goes on
    // (and a reread starts) only once it is stored, so rows keep their order.
    std::weak_ptr<ClipboardCaptureService *> weak = m_self;
    m_deps.store.insertInBackground(
        std::move(pending->item), std::move(pending->payload),
        [weak, queue = &m_deps.mainQueue, what = std::move(pending->what),
         stored = std::move(pending->stored)](std::exception_ptr failure) {
            queue->post([weak, what, stored, failure] {
                const auto alive = weak.lock();
                // If the service has gone, `stored` must not run: captureImage's callback uses
                // `this`.
                if (!alive || !*alive)
                    return;
                if (failure) {
                    try {
                        // Rethrowing is how the message is got out of an exception_ptr carried
                        // over from another thread. The catch-all keeps other exception types from
                        // escaping into the main queue.
                        std::rethrow_exception(failure);
                    } catch (const std::exception &e) {
                        log().error(QStringLiteral("store.insert%1 failed: %2").arg(what, QString::fromUtf8(e.what())));
                    } catch (...) {
                        log().error(QStringLiteral("store.insert%1 failed").arg(what));
                    }
                } else if (stored) {
                    // Runs before attemptDone, so onImageCaptured is called before the loop's
                    // completion.
                    stored();
                }
                (*alive)->attemptDone();
            });
        });
}

// Only notes the row; readFinished writes it after ingest returns. There is a single place for it,
// so a second call in the same ingest would replace the first.
void ClipboardCaptureService::storeLater(ClipboardItem item, std::optional<QByteArray> payload, QString what,
                                         std::function<void()> stored)
{
    m_pendingInsert = PendingInsert{std::move(item), std::move(payload), std::move(what), std::move(stored)};
}

void ClipboardCaptureService::attemptDone()
{
    // Cleared before the new attempt starts, so a change arriving during that attempt can set it
    // again and is not lost.
    if (m_rereadRequested) {
        m_rereadRequested = false;
        startAttempt();
        return;
    }
    // The loop is marked finished and the completion taken out of its member before it is called.
    // The callback may therefore start a new loop with its own completion without being refused or
    // overwritten.
    m_readInFlight = false;
    if (auto then = std::exchange(m_loopCompletion, nullptr))
        then();
}

// ---------------------------------------------------------------------------
// Echo slots

template<typename T>
void ClipboardCaptureService::arm(EchoSlot<T> &slot, T value)
{
    // Each kind has one slot, so arming again replaces an echo still awaited.
    slot.value = std::move(value);
    // The count must be read before the write: armed at 41, the slot expects the write to make
    // change 42.
    slot.armedAt = m_deps.changeCount ? std::optional<qint64>(m_deps.changeCount->count()) : std::nullopt;
}

template<typename T>
bool ClipboardCaptureService::consumeEcho(EchoSlot<T> &slot, const T &value)
{
    // Another value leaves the slot armed. A match empties it, so a second copy of the same
    // content is stored as usual.
    if (!slot.value || !(*slot.value == value))
        return false;
    slot = {};
    return true;
}

void ClipboardCaptureService::expireSlots(std::optional<qint64> countAtRead)
{
    if (!countAtRead)
        return;
    // A slot expects the change its own write makes, the one right after it
    // was armed. A read that sees a later change means that write was missed
    // or never made: the slot would otherwise drop some future copy of the
    // same content that the person really made.
    auto expire = [&](auto &slot) {
        // For a slot armed at 41, a read at 42 keeps it and a read at 43 clears it. A slot armed
        // without a count is left alone.
        if (slot.value && slot.armedAt && *countAtRead > *slot.armedAt + 1)
            slot = {};
    };
    // A new kind of slot has to be added here, or it would stay armed until something matched it.
    expire(m_suppressedText);
    expire(m_suppressedDataHash);
    expire(m_suppressedRichHash);
    expire(m_suppressedMultiHash);
    expire(m_suppressedFileKey);
}

void ClipboardCaptureService::suppressOnce(const QString &text)
{
    arm(m_suppressedText, text);
}

void ClipboardCaptureService::suppressOnceImageData(const QByteArray &data)
{
    // Keeps only the hash, so an armed slot does not hold on to megabytes of picture data.
    arm(m_suppressedDataHash, hashBytes(data));
}

void ClipboardCaptureService::suppressOnceRichData(const QByteArray &data)
{
    arm(m_suppressedRichHash, hashBytes(data));
}

void ClipboardCaptureService::suppressOnceMultiHash(quint64 canonicalHash)
{
    // Must come from the payload's canonicalHash, because that is what judge() computes for the
    // comparison.
    arm(m_suppressedMultiHash, canonicalHash);
}

void ClipboardCaptureService::suppressOnceFileURLs(const QList<QUrl> &urls)
{
    arm(m_suppressedFileKey, fileKey(urls));
}

void ClipboardCaptureService::writeBack(const QList<QUrl> &files, platform::Pasteboard &pasteboard)
{
    // Comes before the write: armed afterwards, the slot would be tied to the change following the
    // one it is meant for.
    suppressOnceFileURLs(files);
    pasteboard.write(PasteboardTypeTable::fileRepresentations(files));
}

// Arms just the slot that ingest will consult. With RTF, HTML and text all present, for example,
// only the multi slot is armed; a text slot would go unmatched and later swallow a real copy. An
// empty snapshot arms nothing.
void ClipboardCaptureService::suppressEcho(const PasteboardSnapshot &snapshot)
{
    if (!snapshot.fileURLs.isEmpty()) {
        suppressOnceFileURLs(snapshot.fileURLs);
    } else if (const auto multi = multiCandidate(snapshot)) {
        suppressOnceMultiHash(multi->payload.canonicalHash());
    } else if (const auto rich = richCandidate(snapshot)) {
        suppressOnceRichData(rich->data);
    } else if (hasText(snapshot)) {
        suppressOnce(*snapshot.text);
    } else if (const auto image = snapshot.resolvedImageData()) {
        suppressOnceImageData(*image);
    }
}

// Makes the comparison independent of order and spelling: "/b/x" and "/a/./y" give "/a/y", "/b/x",
// whichever comes first. Duplicates are kept.
QStringList ClipboardCaptureService::fileKey(const QList<QUrl> &urls)
{
    QStringList key;
    for (const QUrl &url : urls)
        key.append(QDir::cleanPath(url.toLocalFile()));
    std::sort(key.begin(), key.end());
    return key;
}

// ---------------------------------------------------------------------------
// Classification

bool ClipboardCaptureService::isExcluded(const PasteboardSnapshot &snapshot, bool textLooksLikeSecret,
                                         const QStringList &writers) const
{
    // Either the user's ignore list or the privacy rules are enough to exclude a copy. The text
    // verdict was reached on the read queue, so no long text is scanned here.
    if (m_deps.ignoreList && snapshot.sourceBundleID && m_deps.ignoreList->contains(snapshot.sourceBundleID))
        return true;
    return PrivacyFilter::shouldExcludeJudged(snapshot.sourceBundleID, snapshot.pasteboardTypes, textLooksLikeSecret,
                                              writers, m_recordsUniversalClipboard);
}

void ClipboardCaptureService::ingest(const JudgedCopy &copy, std::optional<qint64> countAtRead)
{
    const PasteboardSnapshot &snapshot = copy.snapshot;
    // Must precede every echo check, or an outdated slot could drop a copy the person really made.
    expireSlots(countAtRead);
    QStringList writers = m_deps.writerIdentifier ? m_deps.writerIdentifier->writerCandidateBundleIDs() : QStringList{};
    // The clipboard's owner is the surest writer candidate X11 offers.
    if (snapshot.writerBundleID && !writers.contains(*snapshot.writerBundleID))
        writers.append(*snapshot.writerBundleID);

    // False means there were no files or their payload could not be built; the other forms are
    // then tried.
    if (captureFiles(copy, writers))
        return;

    if (const auto &multi = copy.multi) {
        // The echo check comes before the exclusion tests, so that the slot is used up even when
        // the copy would be excluded anyway.
        if (consumeEcho(m_suppressedMultiHash, copy.multiHash))
            return;
        if (isExcluded(snapshot, copy.candidateTextLooksSecret, writers))
            return;
        if (copy.candidateDataHoldsSecret)
            return;
        storeLater(ClipboardItem::multi(multi->payload, multi->plainText, snapshot.sourceBundleID, snapshot.sourceAppName),
                   copy.multiPayload, QStringLiteral("(multi)"));
        return;
    }

    if (const auto &rich = copy.rich) {
        if (consumeEcho(m_suppressedRichHash, copy.richHash))
            return;
        if (isExcluded(snapshot, copy.candidateTextLooksSecret, writers))
            return;
        if (copy.candidateDataHoldsSecret)
            return;
        // The original bytes are stored as the payload, without the separate serialization the
        // multi form needs.
        storeLater(ClipboardItem::rich(rich->data, rich->kind, rich->plainText, snapshot.sourceBundleID,
                                       snapshot.sourceAppName),
                   rich->data, QStringLiteral("(rich)"));
        return;
    }

    // Text wins over a picture: a copy offering both is stored as text.
    if (!hasText(snapshot)) {
        if (const auto bytes = snapshot.resolvedImageData()) {
            captureImage(copy, *bytes, writers);
        } else if (snapshot.imageTooLarge) {
            // The reader kept no bytes in this case, so there is nothing to hash or compare with
            // the image slot.
            m_lastImageOutcome = QStringLiteral("oversize");
            log().info(QStringLiteral("image of more than %1 bytes exceeds cap, skipped").arg(maxImageBytes));
        }
        return;
    }
    // Reached only when the snapshot has text, which captureText relies on when it dereferences
    // it.
    captureText(copy, writers);
}

// True means the copy is settled, whether stored or dropped, and ingest must stop.
bool ClipboardCaptureService::captureFiles(const JudgedCopy &copy, const QStringList &writers)
{
    const PasteboardSnapshot &snapshot = copy.snapshot;
    if (snapshot.fileURLs.isEmpty())
        return false;
    if (consumeEcho(m_suppressedFileKey, fileKey(snapshot.fileURLs)))
        return true;
    if (isExcluded(snapshot, copy.fileNamesLookSecret, writers))
        return true;
    const std::optional<ClipboardFilePayload> &payload = copy.filePayload;
    if (!payload)
        return false;
    storeLater(ClipboardItem::file(*payload, copy.fileThumbnail, snapshot.sourceBundleID, snapshot.sourceAppName),
               payload->serialized(), QStringLiteral("(files)"));
    return true;
}

// Each way of dropping the picture records its own outcome. For that reason the two tests of
// isExcluded are made separately here.
void ClipboardCaptureService::captureImage(const JudgedCopy &copy, const QByteArray &bytes,
                                           const QStringList &writers)
{
    const PasteboardSnapshot &snapshot = copy.snapshot;
    if (consumeEcho(m_suppressedDataHash, copy.imageHash)) {
        m_lastImageOutcome = QStringLiteral("suppressed-echo");
        return;
    }
    if (m_deps.ignoreList && snapshot.sourceBundleID && m_deps.ignoreList->contains(snapshot.sourceBundleID)) {
        m_lastImageOutcome = QStringLiteral("ignored-app");
        return;
    }
    // A picture has no text to judge, so the rules see only its source, types and writers.
    if (PrivacyFilter::shouldExclude(snapshot.sourceBundleID, snapshot.pasteboardTypes, std::nullopt, writers,
                                     m_recordsUniversalClipboard)) {
        m_lastImageOutcome = QStringLiteral("private");
        return;
    }
    // A picture of exactly 26214400 bytes still passes.
    if (bytes.size() > maxImageBytes) {
        m_lastImageOutcome = QStringLiteral("oversize");
        log().info(QStringLiteral("image %1 bytes exceeds cap, skipped").arg(bytes.size()));
        return;
    }
    const std::optional<ImageThumbnailer::PixelSize> &size = copy.imageSize;
    if (!size) {
        m_lastImageOutcome = QStringLiteral("undecodable");
        return;
    }
    // "captured" is set only once the row is stored; until then, or if the insert fails, the
    // previous outcome stands. Capturing the bytes in the callback is cheap, as QByteArray shares
    // its data.
    storeLater(ClipboardItem::image(bytes, copy.imageThumbnail, size->width, size->height, snapshot.sourceBundleID,
                                    snapshot.sourceAppName),
               bytes, QStringLiteral("(image)"), [this, image = CapturedImage{bytes, snapshot.sourceBundleID}] {
                   m_lastImageOutcome = QStringLiteral("captured");
                   if (onImageCaptured)
                       onImageCaptured(image);
               });
}

void ClipboardCaptureService::captureText(const JudgedCopy &copy, const QStringList &writers)
{
    const PasteboardSnapshot &snapshot = copy.snapshot;
    const QString &text = *snapshot.text;
    if (consumeEcho(m_suppressedText, text))
        return;
    if (isExcluded(snapshot, copy.textLooksSecret, writers))
        return;
    // An oversize text is still stored, but without a payload.
    if (copy.textUtf8Size > maxRichBytes)
        log().error(QStringLiteral("text payload of %1 bytes exceeds the store cap — preview only, paste will be "
                                   "truncated")
                        .arg(copy.textUtf8Size));
    storeLater(ClipboardItem::text(text, copy.textUtf8Size, snapshot.sourceBundleID, snapshot.sourceAppName),
               copy.textPayload, QString());
}

} // namespace ferrick::clipboard
