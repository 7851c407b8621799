/*
 * Lets a test driver operate the live shelf through parsed commands and answers with JSON
 * snapshots. A command reaches run, which acts on the controller or flips a suppression switch,
 * and write then joins the outcome to state read at that moment. Changes of the shelf take a
 * second path: they are gathered into one posted snapshot that repeats the last outcome. A PDF job
 * that starts is answered from its completion callback instead of from run. Callbacks hold only a
 * weak reference to m_self, so those arriving after the channel is gone do nothing.
 */
#include "FerrickApp/shelf/ShelfTestChannel.h"

#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickShelf/CopiedImageShelfIntake.h"
#include "FerrickShelf/ShelfController.h"
#include "FerrickShelf/ShelfDrop.h"
#include "FerrickShelf/ShelfPDFCoordinator.h"
#include "FerrickShelf/ShelfServiceProvider.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/TestControlChannel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QUrl>

namespace ferrick::app {

using namespace shelf::ShelfTestControl;

namespace {

const platform::Logger &channelLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.shelf"), QStringLiteral("testcontrol"));
    return logger;
}

// Ids go into the snapshot and the log in this one spelling, uppercase and without braces, so a
// driver can compare them as plain strings.
QString upper(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

/// The path with its links resolved (as it is when nothing exists there), "." and ".." folded.
QString resolvedCanonical(const QString &path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return canonicalPath(real.isEmpty() ? path : real);
}

/// The file a drop may carry (links resolved), or why it may not.
struct DropPath {
    // Filled only when refusal is empty; callers test refusal to tell the two cases apart.
    QString path;
    QString refusal;
};

DropPath resolvedDropPath(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone is refused here as a missing file.
    if (!info.exists())
        return {{}, QStringLiteral("there is no file at that path")};
    if (info.isDir())
        return {{}, QStringLiteral("that is a directory, and a drop carries a file")};
    // The folder check runs on the resolved path, and that same path is returned. Checking the
    // path as given would let a link in a temporary folder lead to a file elsewhere.
    const QString canonical = resolvedCanonical(path);
    if (!isInsideATemporaryDirectory(canonical))
        return {{}, QStringLiteral("that path resolves to ") + canonical
                        + QStringLiteral(", which is outside every temporary directory \u2014 a symlink was followed")};
    return {canonical, {}};
}

// Looks the id up by walking the list; nullptr when it is not on the shelf. The pointer refers to
// an item of the controller, so use it before anything changes the shelf.
const shelf::ShelfItem *find(const shelf::ShelfController &controller, const QUuid &id)
{
    for (const shelf::ShelfItem &item : controller.items())
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace

std::unique_ptr<ShelfTestChannel> ShelfTestChannel::make(bool channelsAllowed, const platform::DefaultsStore &defaults,
                                                         platform::DistributedNotificationCenter &center, Links links)
{
    // Both conditions are needed: the caller's permission and the armed setting in the defaults.
    // Nothing has been built or subscribed at this point.
    if (!channelsAllowed || !platform::TestControlChannel::isArmed(defaults, defaultsKey))
        return nullptr;
    std::unique_ptr<ShelfTestChannel> channel(new ShelfTestChannel(std::move(links)));
    // The command handler and the observer below capture this weak reference instead of the
    // channel pointer. Since the channel holds the strong one, lock() fails as soon as the channel
    // is destroyed.
    std::weak_ptr<ShelfTestChannel *> weak = channel->m_self;
    const QString snapshotPath = channel->m_links.snapshotPath;
    channel->m_channel = platform::TestControlChannel::make(
        feature, channelsAllowed, defaults, defaultsKey, center,
        [weak](const platform::NotificationUserInfo &info) {
            const auto self = weak.lock();
            if (!self)
                return;
            const std::optional<Command> command = parse(info);
            if (!command) {
                channelLog().info(QStringLiteral("test shelf control: ignored an unparseable or out-of-bounds command"));
                return;
            }
            (*self)->run(*command);
        },
        snapshotPath);
    if (!channel->m_channel)
        return nullptr;
    // Subscribed only after the channel exists, because a snapshot needs m_channel to be written.
    channel->m_items = channel->m_links.controller.observeItems([weak] {
        if (const auto self = weak.lock())
            (*self)->scheduleChangedSnapshot();
    });
    // Written last, so a driver that reads "armed" knows that commands and shelf changes are
    // already being listened to. It also becomes the outcome that change snapshots repeat until
    // the first command is answered.
    Outcome armed;
    armed.command = QStringLiteral("armed");
    channel->write(armed);
    return channel;
}

// m_self stores the address of this object, so the channel must stay where it was created; make
// therefore hands it out by unique_ptr.
ShelfTestChannel::ShelfTestChannel(Links links)
    : m_links(std::move(links))
    , m_self(std::make_shared<ShelfTestChannel *>(this))
{
}

// The timer is dropped first, then the switches are lifted. The service switch lives outside the
// channel and would otherwise stay on after it. m_self is the last member declared and so the
// first destroyed, which makes late callbacks find nothing while the other members go.
ShelfTestChannel::~ShelfTestChannel()
{
    m_failsafe.reset();
    liftEverything(QStringLiteral("the channel is shutting down"));
}

// Three switches belong to the channel; the fourth sits in the linked suppression object, which
// may be absent.
bool ShelfTestChannel::anySuppressed() const
{
    return m_dropSuppressed || m_dragOutSuppressed || m_pdfSuppressed
        || (m_links.suppression && m_links.suppression->isOn);
}

void ShelfTestChannel::armFailsafe()
{
    // Whatever a test switched off comes back on by itself 300 s after the last switch.
    m_failsafe.reset();
    // After a command that turned the last switch off there is nothing to lift, so no new timer
    // starts. Otherwise the wait begins again for all switches together: drop suppressed at 0 s
    // and PDF at 200 s are both lifted at 500 s.
    if (!anySuppressed())
        return;
    std::weak_ptr<ShelfTestChannel *> weak = m_self;
    m_failsafe = platform::schedule(m_links.queue, failsafeSeconds, [weak] {
        if (const auto self = weak.lock())
            (*self)->liftEverything(QStringLiteral("nobody lifted them within 300 s"));
    });
}

// Clears all four switches at once, whichever of them were on. It writes no snapshot itself; the
// next one written shows them off. With nothing suppressed it returns without a log line.
void ShelfTestChannel::liftEverything(const QString &reason)
{
    if (!anySuppressed())
        return;
    channelLog().info(QStringLiteral("test shelf control: lifting suppressions \u2014 ") + reason);
    m_dropSuppressed = m_dragOutSuppressed = m_pdfSuppressed = false;
    if (m_links.suppression)
        m_links.suppression->isOn = false;
}

void ShelfTestChannel::scheduleChangedSnapshot()
{
    // Several changes before the queue gets to run share one snapshot: three items removed in a
    // row post once, and the write then shows the list after the third. The flag is cleared before
    // writing, so a later change can post again.
    if (m_changedPending)
        return;
    m_changedPending = true;
    std::weak_ptr<ShelfTestChannel *> weak = m_self;
    m_links.queue.post([weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        (*self)->m_changedPending = false;
        // The last command's outcome stays readable; only the state is new.
        (*self)->write((*self)->m_lastOutcome);
    });
}

// Takes one branch per command type and fills an Outcome, which is written at the end. The
// exception is a PDF job that has started, whose callback writes instead. A change the command
// makes to the shelf also schedules a snapshot; by then m_lastOutcome is this command's, so it
// repeats the right answer.
void ShelfTestChannel::run(const Command &command)
{
    shelf::ShelfController &controller = m_links.controller;
    Outcome outcome;
    if (const auto *drop = std::get_if<Drop>(&command)) {
        outcome = handleDrop(drop->path);
    } else if (const auto *locate = std::get_if<Locate>(&command)) {
        outcome.command = QStringLiteral("locate");
        // Both sides with their links resolved: a file reached through a linked
        // folder is the same file.
        const QString target = resolvedCanonical(locate->path);
        // The first matching file wins. Without a match ok and locatedUUID keep their defaults;
        // text and image items are passed over.
        for (const shelf::ShelfItem &item : controller.items()) {
            const auto *file = std::get_if<shelf::ShelfFile>(&item.kind);
            if (file && resolvedCanonical(file->path) == target) {
                outcome.locatedUUID = item.id;
                outcome.ok = true;
                break;
            }
        }
    } else if (const auto *image = std::get_if<FindImage>(&command)) {
        outcome.command = QStringLiteral("findImage");
        for (const shelf::ShelfItem &item : controller.items()) {
            const auto *data = std::get_if<shelf::ShelfImage>(&item.kind);
            // toHex() gives lowercase digits and the comparison is exact, so the digest in the
            // command has to be lowercase too.
            if (data && QCryptographicHash::hash(data->data, QCryptographicHash::Sha256).toHex() == image->sha256.toLatin1()) {
                outcome.imageLocated = outcome.ok = true;
                outcome.imageUUID = item.id;
                outcome.imageBytes = item.inlineByteSize();
                outcome.digest = image->sha256;
                break;
            }
        }
    } else if (const auto *drag = std::get_if<DragOut>(&command)) {
        outcome = handleDragOut(drag->uuid);
    } else if (const auto *remove = std::get_if<Remove>(&command)) {
        outcome.command = QStringLiteral("remove");
        outcome.uuid = remove->uuid;
        // Reports that the command ran, not that the item was there; an unknown id gets the same
        // answer. The item list in the snapshot shows the result.
        outcome.ok = true;
        controller.remove(remove->uuid);
        channelLog().info(QStringLiteral("test shelf control: removed ") + upper(remove->uuid));
    } else if (const auto *service = std::get_if<SuppressService>(&command)) {
        outcome.command = QStringLiteral("suppressService");
        if (m_links.suppression)
            m_links.suppression->isOn = service->on;
        // False when no suppression object is linked, since there was then no switch to set.
        outcome.ok = m_links.suppression != nullptr;
        armFailsafe();
    } else if (const auto *suppress = std::get_if<SuppressDrop>(&command)) {
        outcome.command = QStringLiteral("suppressDrop");
        m_dropSuppressed = suppress->on;
        outcome.ok = true;
        // Called for switching off as well as on, because it also has to cancel the timer once
        // nothing is suppressed any more.
        armFailsafe();
    } else if (const auto *suppress = std::get_if<SuppressDragOut>(&command)) {
        outcome.command = QStringLiteral("suppressDragOut");
        m_dragOutSuppressed = suppress->on;
        outcome.ok = true;
        armFailsafe();
    } else if (const auto *suppress = std::get_if<SuppressPDF>(&command)) {
        outcome.command = QStringLiteral("suppressPDF");
        m_pdfSuppressed = suppress->on;
        outcome.ok = true;
        armFailsafe();
    } else if (const auto *actions = std::get_if<PdfActions>(&command)) {
        outcome.command = QStringLiteral("pdfActions");
        outcome.uuid = actions->uuid;
        if (const shelf::ShelfItem *item = find(controller, actions->uuid)) {
            // ok means only that the item is on the shelf. The list of actions stays empty when
            // there is no coordinator or while a job is running.
            outcome.ok = true;
            if (m_links.pdf && !m_links.pdf->isRunning())
                for (const shelf::ShelfPDFAction action : shelf::ShelfPDFActionPolicy::actions(*item, controller.items()))
                    outcome.pdfActions.append(shelf::ShelfPDFActions::rawValue(action));
        }
    } else if (const auto *run = std::get_if<PdfRun>(&command)) {
        // False means the job did not start, so no callback will come and the answer has to be
        // written here. pdfRan is then left at its default, which tells this case from a job that
        // ran without a result.
        if (runPDF(*run))
            return; // The snapshot follows when the job has ended.
        outcome.command = QStringLiteral("pdfRun");
        outcome.uuid = run->uuid;
        outcome.shelfCountBefore = controller.count();
    }
    write(outcome);
}

// Sends a file through the same router call with a one-entry payload and judges the result by the
// item count. A refused path returns early, with ok and uuid left at their defaults.
Outcome ShelfTestChannel::handleDrop(const QString &path)
{
    shelf::ShelfController &controller = m_links.controller;
    Outcome outcome;
    outcome.command = QStringLiteral("drop");
    const DropPath resolved = resolvedDropPath(path);
    if (!resolved.refusal.isEmpty()) {
        channelLog().error(QStringLiteral("test shelf control: REFUSED a drop \u2014 ") + resolved.refusal);
        return outcome;
    }
    const int before = controller.count();
    bool accepted = false;
    if (!m_dropSuppressed)
        accepted = shelf::ShelfDropRouter::receive(
            {{{QStringLiteral("text/uri-list"), QUrl::fromLocalFile(resolved.path).toEncoded()}}}, controller);
    const int after = controller.count();
    channelLog().info(QStringLiteral("test shelf control: drop accepted=%1 count %2\u2192%3")
                          .arg(accepted ? 1 : 0)
                          .arg(before)
                          .arg(after));
    // Growth of the count decides, not the router's answer: 2 to 3 is ok, while 2 to 2 is not,
    // even if accepted is true.
    outcome.ok = after > before;
    // Relies on the controller putting a new item at the front of its list. If that order changes,
    // this reports the wrong id.
    if (outcome.ok)
        outcome.uuid = controller.items().front().id;
    return outcome;
}

// Gathers the bytes for the item by kind and reports their size and SHA-256. The drag-out switch
// affects file items only; text and images are read straight from the item.
Outcome ShelfTestChannel::handleDragOut(const QUuid &uuid)
{
    Outcome outcome;
    outcome.command = QStringLiteral("dragOut");
    outcome.uuid = uuid;
    const shelf::ShelfItem *item = find(m_links.controller, uuid);
    if (!item) {
        channelLog().info(QStringLiteral("test shelf control: dragOut %1 \u2014 not on the shelf").arg(upper(uuid)));
        return outcome;
    }
    // What a drop target would receive; the item stays on the shelf whatever
    // the removal setting says, since no real drag ended.
    std::optional<QByteArray> bytes;
    if (const auto *text = std::get_if<shelf::ShelfText>(&item->kind)) {
        bytes = text->text.toUtf8();
    } else if (const auto *data = std::get_if<shelf::ShelfImage>(&item->kind)) {
        bytes = data->data;
    } else {
        // A file gets its provider only with a copy to hand over; without one
        // (suppressed, gone, or not copied) the provider is empty.
        std::optional<QString> made;
        // Three things must hold before a copy is made: the item's location resolves, a regular
        // file is there and a materialize function is linked. If one fails, made stays empty and
        // the command ends below without bytes.
        if (!m_dragOutSuppressed) {
            const std::optional<shelf::ResolvedFile> located =
                item->resolvedFileLocation(shelf::ShelfFileLocator::resolveWithRefresh);
            if (located && QFileInfo(located->path).isFile() && m_links.materialize)
                made = m_links.materialize(located->path);
        }
        if (!made) {
            channelLog().error(
                QStringLiteral("test shelf control: dragOut %1 \u2014 the provider offers no type at all").arg(upper(uuid)));
            return outcome;
        }
        // Reads the copy, not the original, so the digest describes what would be handed over. If
        // opening fails, bytes stays empty and the outcome has size 0 and no digest.
        QFile file(*made);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        else
            channelLog().error(QStringLiteral("test shelf control: dragOut load failed: ") + file.errorString());
    }
    outcome.providerBytes = bytes ? bytes->size() : 0;
    // Empty content is not a success: an empty file gives providerBytes 0 and ok false, yet still
    // gets a digest because its bytes were read.
    outcome.ok = outcome.providerBytes > 0;
    if (bytes)
        outcome.digest = QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex());
    return outcome;
}

// Returns false before touching anything when PDF work is suppressed, the item is gone or no
// coordinator is linked; run then writes the answer. After true, the answer is left to the
// callback.
bool ShelfTestChannel::runPDF(const PdfRun &run)
{
    shelf::ShelfController &controller = m_links.controller;
    const shelf::ShelfItem *item = find(controller, run.uuid);
    if (m_pdfSuppressed || !item || !m_links.pdf)
        return false;
    const int before = controller.count();
    // The ids present before the job starts. The callback finds the result by comparing ids with
    // this set, so it does not matter where in the list the new item lands.
    QSet<QUuid> known;
    for (const shelf::ShelfItem &present : controller.items())
        known.insert(present.id);
    std::weak_ptr<ShelfTestChannel *> weak = m_self;
    const QUuid uuid = run.uuid;
    // Captures values rather than the command or the item, since both may be gone when the job
    // ends.
    m_links.pdf->perform(run.action, *item, [weak, uuid, before, known] {
        const auto self = weak.lock();
        if (!self)
            return;
        Outcome outcome;
        outcome.command = QStringLiteral("pdfRun");
        outcome.uuid = uuid;
        outcome.pdfRan = true;
        outcome.shelfCountBefore = before;
        // Takes the first file item that was not there before. New text or image items do not
        // count, and if no new file is found ok stays at its default although pdfRan is true.
        for (const shelf::ShelfItem &present : (*self)->m_links.controller.items()) {
            if (known.contains(present.id) || !std::holds_alternative<shelf::ShelfFile>(present.kind))
                continue;
            outcome.ok = true;
            outcome.resultUUID = present.id;
            outcome.resultPath = present.filePath().value_or(QString());
            break;
        }
        (*self)->write(outcome);
    });
    return true;
}

void ShelfTestChannel::write(Outcome outcome)
{
    // Kept before the state below is filled in, so a repeated outcome carries only the command's
    // answer and gets fresh counts, switches and time with each write.
    m_lastOutcome = outcome;
    const shelf::ShelfController &controller = m_links.controller;
    outcome.itemCount = controller.count();
    outcome.dropSuppressed = m_dropSuppressed;
    outcome.dragOutSuppressed = m_dragOutSuppressed;
    outcome.pdfSuppressed = m_pdfSuppressed;
    // Without a clock function the timestamp is 0.
    outcome.timestamp = m_links.now ? m_links.now() : 0;
    outcome.copiedImagesEnabled = controller.putCopiedImages();
    if (m_links.copiedImages) {
        outcome.imageIntakeDecision = m_links.copiedImages->lastDecision();
        outcome.imageIntakeCount = m_links.copiedImages->acceptedCount();
    }
    // The link is null after releaseCapture, so it is tested at each write and the field then
    // keeps its default.
    if (m_links.capture)
        outcome.imageCaptureOutcome = m_links.capture->lastImageOutcome();
    outcome.service = m_links.suppression;
    QJsonObject snapshot = outcomeJSON(outcome);
    QJsonArray items;
    for (const shelf::ShelfItem &item : controller.items()) {
        // Starts as "file", so an item that is neither text nor image is listed as one.
        QString kind = QStringLiteral("file");
        if (std::holds_alternative<shelf::ShelfText>(item.kind))
            kind = QStringLiteral("text");
        else if (std::holds_alternative<shelf::ShelfImage>(item.kind))
            kind = QStringLiteral("image");
        items.append(QJsonObject{{QStringLiteral("uuid"), upper(item.id)},
                                 {QStringLiteral("kind"), kind},
                                 {QStringLiteral("name"), item.displayName()},
                                 {QStringLiteral("path"), item.filePath().value_or(QString())}});
    }
    snapshot.insert(QStringLiteral("items"), items);
    // The hub and job callbacks are optional. A missing one gives false, an empty string or an
    // empty list, so the keys are present in each snapshot and a driver need not test for them.
    snapshot.insert(QStringLiteral("panelOpen"), m_links.panelIsOpen && m_links.panelIsOpen());
    snapshot.insert(QStringLiteral("selectedTab"), m_links.selectedTab ? m_links.selectedTab() : QString());
    const QStringList flashes = m_links.flashes ? m_links.flashes() : QStringList();
    // last() on an empty list is not allowed, hence the check. The newest text is at the end of
    // the list.
    snapshot.insert(QStringLiteral("lastFlash"), flashes.isEmpty() ? QString() : flashes.last());
    snapshot.insert(QStringLiteral("flashes"), QJsonArray::fromStringList(flashes));
    const std::pair<QString, QString> alert = m_links.lastAlert ? m_links.lastAlert() : std::pair<QString, QString>();
    snapshot.insert(QStringLiteral("lastAlertTitle"), alert.first);
    snapshot.insert(QStringLiteral("lastAlertMessage"), alert.second);
    const std::optional<QUuid> transcribing = m_links.transcribing ? m_links.transcribing() : std::nullopt;
    // Spelled by upper like the ids under "items", so it can be matched with them directly; empty
    // when nothing is being transcribed.
    snapshot.insert(QStringLiteral("transcribingUUID"), transcribing ? upper(*transcribing) : QString());
    // m_channel is still null while make is building it; an outcome written then is only
    // remembered in m_lastOutcome.
    if (m_channel)
        m_channel->writeSnapshot(snapshot);
}

} // namespace ferrick::app
