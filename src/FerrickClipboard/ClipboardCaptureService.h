#pragma once

#include "FerrickClipboard/CapturedImage.h"
#include "FerrickClipboard/ClipboardItem.h"
#include "FerrickClipboard/DictationEchoSuppressing.h"
#include "FerrickClipboard/FrontmostApplication.h"
#include "FerrickClipboard/PasteboardAccessState.h"
#include "FerrickClipboard/PasteboardReadLimits.h"
#include "FerrickClipboard/PasteboardSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
class MainQueue;
class Pasteboard;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::clipboard {

class ClipboardHistoryStore;
class IgnoreListStore;
class PasteboardChangeCountProviding;
class PasteboardContentReading;
class PasteboardReadGate;
class PasteboardWriterIdentifying;

/// Turns each clipboard change into at most one history item: reads the
/// clipboard on its own queue under the read gate and, still there, works out
/// what costs time in proportion to the copy's size (the candidate forms, the
/// privacy rules' text and representation tests, hashes, the UTF-8 text);
/// then on the main thread takes the copy as files, RTF and HTML together,
/// rich text, image or text, drops echoes of Ondrel's own writes, copies from
/// ignored applications and private copies, and stores the rest. Main thread.
class ClipboardCaptureService final : public DictationEchoSuppressing
{
public:
    static constexpr qint64 maxImageBytes = 26214400;
    static constexpr qint64 maxRichBytes = 10485760;
    static constexpr int textPayloadThreshold = 1025;
    static constexpr double thumbnailSize = 160;

    static QString pausedKey() { return QStringLiteral("ferrick.clipboard.paused"); }
    static QString recordUniversalClipboardKey() { return QStringLiteral("ferrick.clipboard.recordUniversalClipboard"); }

    struct Dependencies {
        std::shared_ptr<PasteboardContentReading> contentReader;
        ClipboardHistoryStore &store;
        platform::DefaultsStore &defaults;
        platform::MainQueue &mainQueue;
        const PasteboardAccessProviding &access;
        PasteboardReadGate &readGate;
        std::function<FrontmostApplication()> frontmost;
        IgnoreListStore *ignoreList = nullptr;
        PasteboardWriterIdentifying *writerIdentifier = nullptr;
        /// Ties each armed echo slot to the change its write makes; without
        /// it a slot stays armed until it matches.
        const PasteboardChangeCountProviding *changeCount = nullptr;
        /// The privacy rules' text test, run on the read queue; unset:
        /// PrivacyFilter::looksLikeSecret.
        std::function<bool(const QString &)> judgeText;
        /// The thumbnail of a copied file (its picture, or its type's icon),
        /// made on the read queue; unset: FileIconThumbnailer::thumbnail.
        std::function<std::optional<QByteArray>(const QString &path, double maxDimension)> fileThumbnail;
    };

    explicit ClipboardCaptureService(Dependencies dependencies);
    ~ClipboardCaptureService() override;
    ClipboardCaptureService(const ClipboardCaptureService &) = delete;
    ClipboardCaptureService &operator=(const ClipboardCaptureService &) = delete;

    /// Reads and stores the current change; `then` runs once on the main
    /// thread when this change's capture loop is done (at once when a loop is
    /// already running: that loop reads once more and sees the latest copy).
    void handlePasteboardChange(std::function<void()> then = {});

    bool isPaused() const { return m_isPaused; }
    void setPaused(bool paused);
    /// Whether copies made on another device (a linked phone's, which carry
    /// the remote-copy marker) are recorded; on until the user turns it off.
    bool recordsUniversalClipboard() const { return m_recordsUniversalClipboard; }
    void setRecordsUniversalClipboard(bool records);
    bool isCaptureSuppressed() const { return m_captureSuppressed; }
    void setCaptureSuppressed(bool suppressed);
    PasteboardAccessState pasteboardAccess() const { return m_pasteboardAccess; }
    const QString &lastImageOutcome() const { return m_lastImageOutcome; }
    bool isReadInFlight() const { return m_readInFlight; }

    /// Told of every image stored (main thread).
    std::function<void(const CapturedImage &)> onImageCaptured;

    // One-shot echo suppression: the next copy equal to the value is dropped.
    void suppressOnce(const QString &text);
    void suppressOnceImageData(const QByteArray &data);
    void suppressOnceRichData(const QByteArray &data);
    void suppressOnceMultiHash(quint64 canonicalHash);
    void suppressOnceFileURLs(const QList<QUrl> &urls);
    /// Arms the file slot, then writes the files to `pasteboard` in one write.
    void writeBack(const QList<QUrl> &files, platform::Pasteboard &pasteboard);
    /// Arms the one slot the snapshot would be captured in.
    void suppressEcho(const PasteboardSnapshot &snapshot) override;

    /// The file key: standardised paths, sorted.
    static QStringList fileKey(const QList<QUrl> &urls);

private:
    template<typename T>
    struct EchoSlot {
        std::optional<T> value;
        std::optional<qint64> armedAt;
    };

    struct JudgedCopy;

    void startAttempt();
    void readFinished(std::shared_ptr<const JudgedCopy> copy, std::optional<qint64> countAtRead);
    void attemptDone();
    /// Decides what of the copy is stored; the row itself is written by
    /// readFinished, off the main thread (`m_pendingInsert`).
    void ingest(const JudgedCopy &copy, std::optional<qint64> countAtRead);
    void storeLater(ClipboardItem item, std::optional<QByteArray> payload, QString what,
                    std::function<void()> stored = {});
    template<typename T>
    void arm(EchoSlot<T> &slot, T value);
    template<typename T>
    bool consumeEcho(EchoSlot<T> &slot, const T &value);
    void expireSlots(std::optional<qint64> countAtRead);
    bool isExcluded(const PasteboardSnapshot &snapshot, bool textLooksLikeSecret, const QStringList &writers) const;
    bool captureFiles(const JudgedCopy &copy, const QStringList &writers);
    void captureImage(const JudgedCopy &copy, const QByteArray &bytes, const QStringList &writers);
    void captureText(const JudgedCopy &copy, const QStringList &writers);

    Dependencies m_deps;
    bool m_isPaused = false;
    bool m_recordsUniversalClipboard = true;
    bool m_captureSuppressed = false;
    PasteboardAccessState m_pasteboardAccess = PasteboardAccessState::Reads;
    QString m_lastImageOutcome;
    bool m_readInFlight = false;
    bool m_rereadRequested = false;
    std::function<void()> m_loopCompletion;

    EchoSlot<QString> m_suppressedText;
    EchoSlot<std::size_t> m_suppressedDataHash;
    EchoSlot<std::size_t> m_suppressedRichHash;
    EchoSlot<quint64> m_suppressedMultiHash;
    EchoSlot<QStringList> m_suppressedFileKey;

    struct PendingInsert {
        ClipboardItem item;
        std::optional<QByteArray> payload;
        /// Names the kind in the failure's log line.
        QString what;
        /// Runs on the main thread once the row is stored.
        std::function<void()> stored;
    };
    std::optional<PendingInsert> m_pendingInsert;
    std::shared_ptr<ClipboardCaptureService *> m_self;
    std::unique_ptr<platform::SerialQueue> m_readQueue; // last: joined first
};

} // namespace ferrick::clipboard
