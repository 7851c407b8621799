/*
 * Posts shelf commands as notifications to a fake centre and reads the channel's answers from the
 * JSON snapshot it writes. The fixture wires a real ShelfController and temporary files to the
 * channel; send() posts one command and returns the snapshot that stands afterwards. Snapshots are
 * written in the background, so snapshot() waits for the writes before it reads. Because the file
 * keeps the last answer, a command that is ignored shows up as an unchanged snapshot.
 */
#include "Platform/SnapshotWriter.h"
#include "FerrickApp/shelf/ShelfTestChannel.h"
#include "FerrickShelf/ShelfController.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

using platform::NotificationUserInfo;

/// The channel over a shelf in memory; its snapshots go to a folder of the test's own.
class ShelfTestChannelTest : public testing::Test
{
protected:
    // Arms the channel. The defaults switch is set before make() is given the store, and the tests
    // assert the channel first, since without one their commands would go unheard.
    ShelfTestChannelTest()
    {
        defaults.setValue(shelf::ShelfTestControl::defaultsKey, true);
        // The links left null are not needed by the commands sent here. The time is fixed at
        // 1000.0, the same as the controller's.
        ShelfTestChannel::Links links{controller, nullptr, nullptr, nullptr, queue, [] { return 1000.0; },
                                      [this](const QString &path) -> std::optional<QString> {
                                          const QString copy = folder.filePath(QStringLiteral("dragout-copy"));
                                          // QFile::copy refuses to overwrite, so a copy left by an
                                          // earlier drag-out has to go first.
                                          QFile::remove(copy);
                                          return QFile::copy(path, copy) ? std::optional(copy) : std::nullopt;
                                      }};
        links.snapshotPath = folder.filePath(QStringLiteral("shelf.json"));
        channel = ShelfTestChannel::make(true, defaults, center, std::move(links));
    }

    // Waits up to 20 seconds for background writes before reading. A file that cannot be opened
    // gives an empty object, in which "ok" reads as false.
    QJsonObject snapshot() const
    {
        (void)ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20));
        QFile file(folder.filePath(QStringLiteral("shelf.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    // Posts a command with at most one argument; an empty key sends the command name alone. The
    // answer is read right after the post, without advancing the queue.
    QJsonObject send(const QString &cmd, const QString &key = {}, const QString &value = {})
    {
        NotificationUserInfo info{{QStringLiteral("cmd"), cmd}};
        if (!key.isEmpty())
            info.insert(key, value);
        center.post(QStringLiteral("app.ferrick.test.shelf.command"), info);
        return snapshot();
    }
    // The name may contain a folder, as in "real/notes.txt", but that folder must already exist.
    // The file is closed, and its bytes flushed, when the QFile goes out of scope on return.
    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        (void)ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Writes an id as the snapshots do: upper case, no braces. Index 0 is the item added last, as
    // new items go to the front of the shelf.
    QString idText(int index) const
    {
        return controller.items().at(size_t(index)).id.toString(QUuid::WithoutBraces).toUpper();
    }

    QTemporaryDir folder;
    platform::CaptureLogSink::Installed logs;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    platform::MemoryDefaultsStore defaults;
    platform::FakeDistributedNotificationCenter center;
    shelf::ShelfController controller{[] { return 1000.0; }, 50, 26214400, defaults};
    // Declared last and so destroyed first, while the controller, queue and centre it was given
    // still exist.
    std::unique_ptr<ShelfTestChannel> channel;
};

TEST_F(ShelfTestChannelTest, ArmedSnapshotIsNotAnAnswerToACommand)
{
    ASSERT_TRUE(channel);
    const QJsonObject armed = snapshot();
    EXPECT_EQ(armed.value("command").toString(), QStringLiteral("armed"));
    // Arming also writes a snapshot, so a reader must not take the mere presence of the file for
    // success.
    EXPECT_FALSE(armed.value("ok").toBool());
}

TEST_F(ShelfTestChannelTest, DropAnswersWithTheNewItemAndRefusesWhatIsNotATemporaryFile)
{
    ASSERT_TRUE(channel);
    const QString report = makeFile(QStringLiteral("report.txt"), "report");
    const QJsonObject dropped = send(QStringLiteral("drop"), QStringLiteral("path"), report);
    ASSERT_EQ(controller.count(), 1);
    EXPECT_TRUE(dropped.value("ok").toBool());
    EXPECT_EQ(dropped.value("uuid").toString(), idText(0));

    // A link in the temporary folder is followed: the shelf holds the file it names.
    const QString inner = makeFile(QStringLiteral("inner.txt"), "inner");
    // Inside the temporary folder and pointing to a file in it, so both ends are acceptable.
    ASSERT_TRUE(QFile::link(inner, folder.filePath(QStringLiteral("to-inner"))));
    EXPECT_TRUE(send(QStringLiteral("drop"), QStringLiteral("path"), folder.filePath(QStringLiteral("to-inner")))
                    .value("ok")
                    .toBool());
    ASSERT_EQ(controller.count(), 2);
    // The canonical path is compared because the temporary folder can itself lie behind a link, as
    // it does on macOS.
    EXPECT_EQ(controller.items().front().filePath(), QFileInfo(inner).canonicalFilePath());

    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    // The link lies in the temporary folder but its target does not. It is the target that counts,
    // so this drop is refused.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), folder.filePath(QStringLiteral("to-outside"))));
    const QStringList refused{folder.filePath(QStringLiteral("folder")), folder.filePath(QStringLiteral("missing.txt")),
                              folder.filePath(QStringLiteral("to-outside"))};
    for (const QString &path : refused) {
        const QJsonObject answer = send(QStringLiteral("drop"), QStringLiteral("path"), path);
        EXPECT_EQ(answer.value("command").toString(), QStringLiteral("drop")) << path.toStdString();
        EXPECT_FALSE(answer.value("ok").toBool()) << path.toStdString();
        // A refused drop must not carry the id of an item, not even that of the drop before it.
        EXPECT_EQ(answer.value("uuid").toString(), QString()) << path.toStdString();
    }
    EXPECT_EQ(controller.count(), 2);
    const QStringList errors = logs->messages(platform::LogLevel::Error);
    EXPECT_TRUE(errors.contains(QStringLiteral("test shelf control: REFUSED a drop \u2014 that is a directory, and a drop carries a file")));
    EXPECT_TRUE(errors.contains(QStringLiteral("test shelf control: REFUSED a drop \u2014 there is no file at that path")));

    // Suppressed: the file is not taken, and the answer says so.
    send(QStringLiteral("suppressDrop"), QStringLiteral("value"), QStringLiteral("true"));
    // The same file was accepted at the start of the test, so the refusal comes from the
    // suppression alone.
    const QJsonObject discarded = send(QStringLiteral("drop"), QStringLiteral("path"), report);
    EXPECT_FALSE(discarded.value("ok").toBool());
    EXPECT_EQ(controller.count(), 2);
}

TEST_F(ShelfTestChannelTest, LocateFindsAFileReachedThroughALinkedFolder)
{
    ASSERT_TRUE(channel);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("real")));
    const QString file = makeFile(QStringLiteral("real/notes.txt"), "notes");
    send(QStringLiteral("drop"), QStringLiteral("path"), file);
    ASSERT_EQ(controller.count(), 1);
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("real")), folder.filePath(QStringLiteral("linked"))));

    // The path differs in text from the one dropped, through a link and a detour over "..", yet
    // names the same file: linked/../linked/notes.txt comes down to real/notes.txt.
    const QJsonObject found = send(QStringLiteral("locate"), QStringLiteral("path"),
                                   folder.filePath(QStringLiteral("linked/../linked/notes.txt")));
    EXPECT_TRUE(found.value("ok").toBool());
    EXPECT_EQ(found.value("locatedUUID").toString(), idText(0));

    const QJsonObject missing = send(QStringLiteral("locate"), QStringLiteral("path"), folder.filePath(QStringLiteral("other.txt")));
    EXPECT_FALSE(missing.value("ok").toBool());
    // isNull() is false for a key that is absent, so the answer has to contain the key with an
    // explicit null.
    EXPECT_TRUE(missing.value("locatedUUID").isNull());
}

TEST_F(ShelfTestChannelTest, DragOutReadsTheItemAndNeverTakesItOffTheShelf)
{
    ASSERT_TRUE(channel);
    // With this setting a finished drag would take the item off the shelf, which makes the count
    // of 1 after the test's drag-out meaningful.
    controller.setRemoveAfterDragOut(true);
    const QByteArray bytes("the report's bytes");
    send(QStringLiteral("drop"), QStringLiteral("path"), makeFile(QStringLiteral("report.pdf"), bytes));
    ASSERT_EQ(controller.count(), 1);
    const QString id = idText(0);

    const QJsonObject out = send(QStringLiteral("dragOut"), QStringLiteral("uuid"), id);
    EXPECT_TRUE(out.value("ok").toBool());
    // The bytes are read back through the provider: 18 of them here, with their SHA-256 as
    // lower-case hex.
    EXPECT_EQ(out.value("providerBytes").toInt(), bytes.size());
    EXPECT_EQ(out.value("digest").toString(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(controller.count(), 1) << "a test drag-out ended no real drag";

    // Stays in force for the commands after it, so the same item now yields no bytes and no
    // success.
    send(QStringLiteral("suppressDragOut"), QStringLiteral("value"), QStringLiteral("true"));
    const QJsonObject suppressed = send(QStringLiteral("dragOut"), QStringLiteral("uuid"), id);
    EXPECT_FALSE(suppressed.value("ok").toBool());
    EXPECT_EQ(suppressed.value("providerBytes").toInt(), 0);
    EXPECT_EQ(controller.count(), 1);

    // An empty text hands over no bytes, which is no success.
    ASSERT_TRUE(controller.add(shelf::ShelfText{QString()}));
    EXPECT_FALSE(send(QStringLiteral("dragOut"), QStringLiteral("uuid"), idText(0)).value("ok").toBool());
}

TEST_F(ShelfTestChannelTest, AFileWithNoCopyAndAnUnreadableCommandAreLoggedAsSuch)
{
    ASSERT_TRUE(channel);
    const QString gone = makeFile(QStringLiteral("gone.pdf"), "soon gone");
    send(QStringLiteral("drop"), QStringLiteral("path"), gone);
    ASSERT_EQ(controller.count(), 1);
    const QString id = idText(0);
    // Removed after the drop: the shelf still lists the item, but there is no longer a file behind
    // it to offer.
    ASSERT_TRUE(QFile::remove(gone));

    const QJsonObject out = send(QStringLiteral("dragOut"), QStringLiteral("uuid"), id);
    EXPECT_EQ(out.value("command").toString(), QStringLiteral("dragOut"));
    EXPECT_FALSE(out.value("ok").toBool());
    // The list is compared whole, so this must be the one error logged in the test so far.
    EXPECT_EQ(logs->messages(platform::LogLevel::Error),
              QStringList{QStringLiteral("test shelf control: dragOut %1 \u2014 the provider offers no type at all").arg(id)});

    // No snapshot for a command that cannot be read: the last answer stays.
    for (const QString &cmd : {QStringLiteral("explode"), QStringLiteral("remove")}) {
        // One command is unknown, the other known but with an id that is no UUID. Both leave the
        // snapshot of the failed drag-out in place, so send() returns it again.
        EXPECT_EQ(send(cmd, QStringLiteral("uuid"), QStringLiteral("not-an-id")), out) << cmd.toStdString();
        EXPECT_EQ(logs->messages().count(QStringLiteral("test shelf control: ignored an unparseable or out-of-bounds command")), 1)
            << cmd.toStdString();
        // Emptied so that the count of 1 holds afresh for the next command.
        logs->clear();
    }
}

TEST_F(ShelfTestChannelTest, RemoveAnswersOkWhetherOrNotTheItemWasThere)
{
    ASSERT_TRUE(channel);
    ASSERT_TRUE(controller.add(shelf::ShelfText{QStringLiteral("keep")}));
    const QString id = idText(0);
    const QJsonObject removed = send(QStringLiteral("remove"), QStringLiteral("uuid"), id);
    EXPECT_TRUE(removed.value("ok").toBool());
    EXPECT_EQ(removed.value("uuid").toString(), id);
    EXPECT_EQ(controller.count(), 0);
    // The item is already gone, yet the answer is still ok: the command promises that the item is
    // off the shelf, not that it took it off.
    EXPECT_TRUE(send(QStringLiteral("remove"), QStringLiteral("uuid"), id).value("ok").toBool());
    EXPECT_TRUE(logs->messages().contains(QStringLiteral("test shelf control: removed ") + id));
}

} // namespace
} // namespace ferrick::app
