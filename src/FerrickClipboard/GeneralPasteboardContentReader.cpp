/*
 * Turns the owner's offered targets into a snapshot. readContent asks for the target list and lets
 * assemble fetch only the targets it uses. captureFull, under the gate, first fetches the raw
 * bytes of the listed targets and then runs the same assemble over that stored map, so the owner
 * is not asked twice. Both work against one deadline per call, and a transfer that ends the read
 * gives no snapshot instead of a partial one.
 */
#include "FerrickClipboard/GeneralPasteboardContentReader.h"

#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickClipboard/PrivacyFilter.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/Pasteboard.h"
#include "Platform/x11/X11Pasteboard.h"

#include <unistd.h>

namespace ferrick::clipboard {

namespace {

using platform::PasteboardRead;
using platform::PasteboardReadStatus;
using Fetch = std::function<PasteboardRead(const QString &target, qint64 cap)>;

// The hint is a single short word, so a small cap is enough to compare it.
constexpr qint64 hintCapBytes = 64;

/// A failure that ends the whole read (as opposed to a target the owner does
/// not offer, or one over its cap).
bool endsTheRead(PasteboardReadStatus status)
{
    // NoOwner belongs here because by this point a target list has been received: the owner has
    // gone away in the middle of the read.
    return status == PasteboardReadStatus::TimedOut || status == PasteboardReadStatus::Failed
        || status == PasteboardReadStatus::NoOwner;
}

/// Fills a snapshot from the owner's targets; none when the read must end.
std::optional<PasteboardSnapshot> assemble(const QStringList &types, const Fetch &fetch,
                                           const PasteboardReadLimits &limits)
{
    namespace T = PasteboardTypeTable;
    PasteboardSnapshot snapshot;
    snapshot.pasteboardTypes = types;

    // The hint is fetched before any content target, since its answer decides whether content is
    // requested at all.
    if (types.contains(T::passwordManagerHintTarget())) {
        const PasteboardRead hint = fetch(T::passwordManagerHintTarget(), hintCapBytes);
        if (endsTheRead(hint.status))
            return std::nullopt;
        // Trimming lets "secret" followed by a newline match as well.
        if (hint.isRead() && hint.data.trimmed() == "secret") {
            // The owner may already list the marker itself; it is kept once.
            if (!snapshot.pasteboardTypes.contains(PrivacyFilter::concealedPasteboardType()))
                snapshot.pasteboardTypes.append(PrivacyFilter::concealedPasteboardType());
            return snapshot; // a secret is not read at all
        }
    }

    // The lambda cannot return from assemble, so it latches the failure here. Later reads then
    // return at once without asking the owner, and the check at the end discards what was filled
    // in so far.
    bool failed = false;
    auto read = [&](const std::optional<QString> &target, qint64 cap) -> std::optional<PasteboardRead> {
        if (!target || failed)
            return std::nullopt;
        PasteboardRead r = fetch(*target, cap);
        if (endsTheRead(r.status)) {
            failed = true;
            return std::nullopt;
        }
        // TooLarge is returned to the caller and does not end the read: text over its cap still
        // leaves HTML or an image to be read.
        if (r.status == PasteboardReadStatus::TooLarge)
            ClipboardLogger::capture().info(QStringLiteral("%1 is larger than %2 bytes, not read").arg(*target).arg(cap));
        return r;
    };

    // The chosen target is kept by name because decodeText needs it along with the bytes.
    const auto textTarget = T::firstOffered(types, T::textTargets());
    if (const auto r = read(textTarget, limits.maxTextBytes); r && r->isRead())
        snapshot.text = T::decodeText(*textTarget, r->data);
    if (const auto r = read(T::firstOffered(types, T::rtfTargets()), limits.maxRichBytes); r && r->isRead())
        snapshot.rtfData = r->data;
    if (const auto r = read(T::firstOffered(types, {T::htmlTarget()}), limits.maxRichBytes); r && r->isRead())
        snapshot.htmlData = T::htmlAsUtf8(r->data);
    // read gives a result for an oversized PNG too, so the branch below is not taken then: a PNG
    // over maxImageBytes sets imageTooLarge, leaves imageData unset and no other image form is
    // tried.
    if (const auto r = read(T::firstOffered(types, {T::pngTarget()}), limits.maxImageBytes)) {
        if (r->isRead())
            snapshot.imageData = r->data;
        snapshot.imageTooLarge = r->status == PasteboardReadStatus::TooLarge;
    } else if (!snapshot.text || snapshot.text->isEmpty()) {
        // Another image form is read only for a copy without text: a text
        // copy that also carries a large rendering costs no image read.
        if (const auto r2 = read(T::otherImageTarget(types), limits.maxImageBytes)) {
            if (r2->isRead())
                snapshot.imageData = r2->data;
            snapshot.imageTooLarge = r2->status == PasteboardReadStatus::TooLarge;
        }
    }
    if (const auto r = read(T::firstOffered(types, {T::uriListTarget(), T::gnomeCopiedFilesTarget()}),
                            limits.maxFileListBytes);
        r && r->isRead())
        snapshot.fileURLs = T::fileURLs(r->data);
    // Fields filled before the failure are dropped, so a caller cannot take half a copy for a
    // whole one.
    if (failed)
        return std::nullopt;
    return snapshot;
}

} // namespace

GeneralPasteboardContentReader::GeneralPasteboardContentReader(platform::Pasteboard &pasteboard,
                                                               platform::ApplicationDirectory *applications,
                                                               PasteboardReadLimits limits)
    : m_pasteboard(pasteboard)
    , m_applications(applications)
    , m_limits(limits)
{
}

std::optional<PasteboardSnapshot> GeneralPasteboardContentReader::readContent(const FrontmostApplication &frontmost)
{
    // One deadline covers the target list and all transfers together; an owner with many targets
    // gets no more time than one with few.
    const auto deadline = std::chrono::steady_clock::now() + m_limits.deadline;
    // The owner is named before its copy is read: a program that hands over
    // its copy and exits (as a phone link's helper may) is gone by the time
    // the read ends, and a process that is gone has no names.
    const qint64 ownerPid = m_pasteboard.ownerProcessId();
    std::optional<platform::ApplicationIdentity> writer;
    bool fromPhoneLink = false;
    // Copies owned by this process get no writer and no remote marker here, and a pid of zero or
    // less counts as unknown.
    if (m_applications && ownerPid > 0 && ownerPid != qint64(::getpid())) {
        writer = m_applications->identify(ownerPid);
        fromPhoneLink = PrivacyFilter::isPhoneLink(m_applications->programNames(ownerPid));
    }
    const auto types = m_pasteboard.readTypes(deadline);
    std::optional<PasteboardSnapshot> snapshot;
    // No owner at the first question is an empty clipboard and gives an empty snapshot. Losing the
    // owner later, inside assemble, gives none.
    if (types.status == PasteboardReadStatus::NoOwner) {
        snapshot = PasteboardSnapshot{};
    } else if (!types.isRead()) {
        ClipboardLogger::capture().info(QStringLiteral("the clipboard owner did not list its targets in time"));
        return std::nullopt;
    } else {
        snapshot = assemble(
            types.types,
            [&](const QString &target, qint64 cap) { return m_pasteboard.readData(target, deadline, cap); },
            m_limits);
        if (!snapshot) {
            ClipboardLogger::capture().info(QStringLiteral("the clipboard owner did not hand over its copy in time"));
            return std::nullopt;
        }
    }
    // The source is the application in front and the writer is the process that owns the
    // clipboard; the two can differ, so both are recorded.
    snapshot->sourceBundleID = frontmost.bundleID;
    snapshot->sourceAppName = frontmost.name;
    if (writer)
        snapshot->writerBundleID = writer->bundleID;
    // A phone link's copy was made on the phone: it carries the remote-copy
    // marker, which the privacy rules honour as the user set.
    const QString remote = PrivacyFilter::remoteClipboardPasteboardType();
    if (fromPhoneLink && !snapshot->pasteboardTypes.contains(remote))
        snapshot->pasteboardTypes.append(remote);
    return snapshot;
}

std::optional<PasteboardSnapshot> GeneralPasteboardContentReader::captureFull(const FrontmostApplication &frontmost,
                                                                              PasteboardReadGate &gate)
{
    return gate.withLock([&]() -> std::optional<PasteboardSnapshot> {
        // Taken inside the lock, so time spent waiting for the gate does not shorten the read.
        const auto deadline = std::chrono::steady_clock::now() + m_limits.deadline;
        const auto types = m_pasteboard.readTypes(deadline);
        if (types.status == PasteboardReadStatus::NoOwner) {
            PasteboardSnapshot empty;
            empty.sourceBundleID = frontmost.bundleID;
            empty.sourceAppName = frontmost.name;
            return empty;
        }
        if (!types.isRead())
            return std::nullopt;
        QMap<QString, QByteArray> item;
        qint64 total = 0;
        for (const QString &type : types.types) {
            // A forbidden target is missing from the saved item but still appears in
            // pasteboardTypes.
            if (platform::X11Pasteboard::isForbiddenTarget(type))
                continue;
            // Each target may use only what the earlier ones left: with a total cap of 100 bytes
            // and 70 already read, the next is capped at 30.
            const PasteboardRead r = m_pasteboard.readData(type, deadline, m_limits.maxFullCaptureBytes - total);
            // The owner lists the target but does not supply it, so there is nothing to save and
            // the capture stays valid.
            if (r.status == PasteboardReadStatus::NotOffered || r.status == PasteboardReadStatus::Refused)
                continue;
            // TooLarge also ends up here, unlike in assemble: leaving out one large target would
            // make the saved copy incomplete.
            if (!r.isRead()) {
                ClipboardLogger::capture().info(
                    QStringLiteral("the clipboard cannot be saved whole (%1), so it will not be put back").arg(type));
                return std::nullopt;
            }
            total += r.data.size();
            item.insert(type, r.data);
        }
        // Answers assemble from the bytes already held, in the same form as a live read.
        const Fetch fromItem = [&item](const QString &target, qint64 cap) -> PasteboardRead {
            const auto it = item.constFind(target);
            if (it == item.constEnd())
                return {PasteboardReadStatus::NotOffered, {}};
            // The limits for single fields still apply: text over maxTextBytes is left out of the
            // text field but stays in the raw item.
            if (it->size() > cap)
                return {PasteboardReadStatus::TooLarge, {}};
            return {PasteboardReadStatus::Read, *it};
        };
        auto snapshot = assemble(types.types, fromItem, m_limits);
        if (!snapshot)
            snapshot = PasteboardSnapshot{};
        // Restores the owner's own list, without a concealed marker assemble may have added. For a
        // secret the content fields stay empty while the raw item below holds its bytes.
        snapshot->pasteboardTypes = types.types;
        snapshot->sourceBundleID = frontmost.bundleID;
        snapshot->sourceAppName = frontmost.name;
        snapshot->rawItemRepresentations = {item};
        return snapshot;
    });
}

} // namespace ferrick::clipboard
