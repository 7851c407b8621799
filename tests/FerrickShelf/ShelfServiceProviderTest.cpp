/*
 * Drives a shelf service provider through its three callbacks and its suppression record instead
 * of a real shelf. A call to addToShelf asks the second callback whether adding is suppressed,
 * hands the items it could read to the first, and returns nothing on success or a text that says
 * why not. Along the way it writes what it saw into `record`, which the cases read back
 * afterwards.
 */
#include "FerrickShelf/ShelfServiceProvider.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::shelf;

namespace {

class ShelfServiceProviderTest : public testing::Test
{
protected:
    // Declared before `provider`, which is built with it and with callbacks that use the fields
    // above.
    ShelfServiceSuppression record;
    QList<QList<ShelfPasteboardItem>> received;
    bool answer = true;
    ShelfServiceProvider provider{[this](const QList<ShelfPasteboardItem> &items) {
                                      received.append(items);
                                      return answer;
                                  },
                                  [this] {
                                      ++record.calls;
                                      // Counts here, in the callback, so `calls` and `hits` show
                                      // how often the provider asked.
                                      record.hits += record.isOn ? 1 : 0;
                                      return record.isOn;
                                  },
                                  record, [] { return 42.0; }};
};

TEST_F(ShelfServiceProviderTest, FileURLsAreHandedOnAsFileItems)
{
    // The list uses CRLF and ends with one; two items must come out, with no empty third.
    EXPECT_EQ(provider.addToShelf({{{QStringLiteral("text/uri-list"), "file:///a/one.txt\r\nfile:///a/two.txt\r\n"}}},
                                  QStringLiteral(":1.7")),
              std::nullopt);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.front(), (QList<ShelfPasteboardItem>{{{QStringLiteral("text/uri-list"), "file:///a/one.txt"}},
                                                            {{QStringLiteral("text/uri-list"), "file:///a/two.txt"}}}));
    EXPECT_EQ(record.lastReadPath, QStringLiteral("readObjects"));
    EXPECT_EQ(record.lastURLCount, 2);
    EXPECT_EQ(record.lastOutcome, QStringLiteral("received"));
    EXPECT_EQ(record.lastPasteboardName, QStringLiteral(":1.7"));
    EXPECT_EQ(record.lastCallAt, 42.0);
    EXPECT_EQ(record.calls, 1);
}

TEST_F(ShelfServiceProviderTest, WebAddressesFallThroughToPathsThatExist)
{
    // Only a file that exists may be taken from the plain text, so one real path is paired with
    // one that is missing.
    QTemporaryDir dir;
    const QString there = dir.filePath(QStringLiteral("there.txt"));
    QFile file(there);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray text = (there + QStringLiteral("\n/nowhere/missing.txt")).toUtf8();
    EXPECT_EQ(provider.addToShelf({{{QStringLiteral("text/uri-list"), "https://example.org/"},
                                    {QStringLiteral("text/plain"), text}}},
                                  QString()),
              std::nullopt);
    // The web address still counts as one URL read, though the items came from the paths.
    EXPECT_EQ(record.lastReadPath, QStringLiteral("filenames"));
    EXPECT_EQ(record.lastURLCount, 1);
    // The types are recorded sorted, not in the order offered.
    EXPECT_EQ(record.lastTypes, (QStringList{QStringLiteral("text/plain"), QStringLiteral("text/uri-list")}));
}

TEST_F(ShelfServiceProviderTest, RefusalsSayWhyAndChangeNothing)
{
    record.isOn = true;
    EXPECT_EQ(provider.addToShelf({{{QStringLiteral("text/uri-list"), "file:///a"}}}, QString()),
              ShelfServiceProvider::suppressedText);
    EXPECT_EQ(record.lastOutcome, QStringLiteral("suppressed"));
    EXPECT_EQ(record.lastItemCount, 1);
    EXPECT_EQ(record.hits, 1);
    record.isOn = false;
    EXPECT_EQ(provider.addToShelf({}, QString()), ShelfServiceProvider::noFilesText);
    EXPECT_EQ(record.lastOutcome, QStringLiteral("no-files"));
    EXPECT_TRUE(record.lastTypes.isEmpty());
    // From here the receiver refuses, so the call gets past both earlier checks and fails last.
    answer = false;
    EXPECT_EQ(provider.addToShelf({{{QStringLiteral("text/plain"), "file:///b"}}}, QString()),
              ShelfServiceProvider::notAddedText);
    EXPECT_EQ(record.lastReadPath, QStringLiteral("fileURLString"));
    EXPECT_EQ(record.lastOutcome, QStringLiteral("receive-false"));
    EXPECT_EQ(record.calls, 3);
    // Of the three calls, just the last reached the receiver.
    EXPECT_EQ(received.size(), 1);
}

} // namespace
