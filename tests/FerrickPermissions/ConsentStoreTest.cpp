/*
 * Checks how consent answers are kept in a JSON file, using real files in a temporary directory.
 * Separate store objects on the same path stand in for separate users of the file: what one
 * writes, the other must read. The remaining tests put unusual things at that path, such as text
 * that is not JSON, a symbolic link or entries with unknown values, and check both what the store
 * reports and what is left on disk.
 */
#include "FerrickPermissions/ConsentStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ferrick::permissions;
using K = PermissionKind;

namespace {

class ConsentStoreTest : public ::testing::Test
{
protected:
    // Declared before path, whose initializer uses it. The "data" folder does not exist yet, so
    // the first successful write has to create it.
    QTemporaryDir dir;
    QString path = dir.filePath("data/privacy-consent.json");
};

TEST_F(ConsentStoreTest, AFreshStoreHasNoAnswers)
{
    const ConsentStore store(path);
    EXPECT_FALSE(store.record(K::Microphone));
    EXPECT_TRUE(store.records().empty());
    EXPECT_TRUE(store.problem().isEmpty());
}

TEST_F(ConsentStoreTest, AnswersAreSharedThroughThePrivateFile)
{
    ConsentStore writer(path);
    // Created before anything is written, so it sees the answers only if the store looks at the
    // file again after construction.
    const ConsentStore reader(path);
    ASSERT_TRUE(writer.setAnswer(K::Microphone, ConsentAnswer::Granted, 100));
    ASSERT_TRUE(writer.setAnswer(K::Calendar, ConsentAnswer::Denied, 200));
    EXPECT_EQ(reader.record(K::Microphone), (ConsentRecord{ConsentAnswer::Granted, 100}));
    EXPECT_EQ(reader.record(K::Calendar), (ConsentRecord{ConsentAnswer::Denied, 200}));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask strips the file type bits from st_mode and leaves the permissions: owner only, with
    // the search bit added for the folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("data")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_TRUE(writer.reset(K::Microphone));
    EXPECT_FALSE(reader.record(K::Microphone));
    EXPECT_TRUE(reader.record(K::Calendar));
    ASSERT_TRUE(writer.resetAll());
    EXPECT_TRUE(reader.records().empty());
}

TEST_F(ConsentStoreTest, AFileThatIsNoConsentRecordIsKeptUntilResetAll)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();

    ConsentStore store(path);
    EXPECT_TRUE(store.records().empty());
    EXPECT_FALSE(store.problem().isEmpty());
    QString error;
    // A refused write must leave the unreadable content as it was, so the file is read back below.
    EXPECT_FALSE(store.setAnswer(K::Microphone, ConsentAnswer::Granted, 1, &error));
    EXPECT_TRUE(error.contains("not a consent record"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not json");
    file.close();

    // An explicit full reset is what gets the store out of this state; after it, answers are
    // accepted again.
    ASSERT_TRUE(store.resetAll());
    EXPECT_TRUE(store.setAnswer(K::Microphone, ConsentAnswer::Granted, 1));
    EXPECT_TRUE(store.record(K::Microphone));
}

TEST_F(ConsentStoreTest, ASymbolicLinkIsNeitherReadNorReplaced)
{
    ConsentStore elsewhere(dir.filePath("target.json"));
    // The link's target holds a valid granted answer, so an empty result below can only mean that
    // the link was not followed.
    ASSERT_TRUE(elsewhere.setAnswer(K::Microphone, ConsentAnswer::Granted, 1));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    ASSERT_TRUE(QFile::link(dir.filePath("target.json"), path));

    ConsentStore store(path);
    EXPECT_FALSE(store.record(K::Microphone));
    EXPECT_TRUE(store.problem().contains("symbolic link"));
    EXPECT_FALSE(store.setAnswer(K::Calendar, ConsentAnswer::Granted, 1));
    // Unlike the malformed file above, a link is not cleared even by a full reset.
    EXPECT_FALSE(store.resetAll());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    // Read through the target's own path, this shows that the refused calendar answer did not get
    // written through the link.
    EXPECT_FALSE(elsewhere.record(K::Calendar));
}

TEST_F(ConsentStoreTest, UnknownKindsAndMalformedEntriesAreIgnored)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One unknown kind with a valid answer, one known kind with an unknown answer, and one good
    // entry. Bad entries are dropped one by one, so the microphone answer survives and the count
    // is 1.
    file.write(R"({"version":1,"kinds":{"bogus":{"answer":"granted"},"calendar":{"answer":"maybe"},)"
               R"("microphone":{"answer":"granted","answeredAt":5}}})");
    file.close();
    const ConsentStore store(path);
    EXPECT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.record(K::Microphone), (ConsentRecord{ConsentAnswer::Granted, 5}));
}

} // namespace
