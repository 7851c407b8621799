/*
 * Checks the property list reader with documents built in memory. Most go through a temporary file
 * and readFile, while the nesting limit is tested on parse directly. The valid document checks the
 * stored type as well as the value of its entries. The malformed table expects an empty result and
 * one error line per document, using the log sink that the fixture installs.
 */
#include "Platform/PropertyList.h"

#include "Platform/fake/CaptureLogSink.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace ferrick::platform;

namespace {

// Wraps the body in the XML header and plist element without checking it, so malformed bodies
// reach the parser unchanged.
QByteArray plist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

class PropertyListFileTest : public ::testing::Test
{
protected:
    // A failed write also returns nullopt, which looks like a rejected document. The malformed
    // tests still notice it, because they expect a log line as well and a failed write produces
    // none from the reader.
    std::optional<QVariantMap> readText(const QByteArray &contents)
    {
        const QString path = temp.filePath(QStringLiteral("Info.plist"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
            return std::nullopt;
        // Flushes the contents before the reader opens the same path.
        file.close();
        return PropertyList::readFile(path);
    }

    QTemporaryDir temp;
    // A new fixture is made for each test, so the message counts start from nothing for each
    // malformed row.
    CaptureLogSink::Installed capture;
};

TEST_F(PropertyListFileTest, KeepsEveryValueType)
{
    const auto map = readText(plist(R"(<dict>
  <!-- a comment -->
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>count</key><integer>-42</integer>
  <key>big</key><integer>9223372036854775807</integer>
  <key>ratio</key><real>2.5</real>
  <key>whole</key><real>3</real>
  <key>name</key><string>Fish &amp; Chips «x»</string>
  <key>empty</key><string/>
  <key>numeric</key><string>25</string>
  <key>blob</key><data>
    AAEC
    /w==
  </data>
  <key>when</key><date>2024-02-29T13:45:10Z</date>
  <key>list</key><array><integer>1</integer><string>two</string><array/></array>
  <key>nested</key><dict><key>inner</key><true/></dict>
</dict>)"));
    ASSERT_TRUE(map.has_value());

    // Types are compared as well as values because QVariant converts freely: the string "25" would
    // pass a toInt() check just like the integer 25.
    const auto type = [&](const char *key) { return map->value(key).typeId(); };
    EXPECT_EQ(type("yes"), QMetaType::Bool);
    EXPECT_TRUE(map->value("yes").toBool());
    EXPECT_EQ(type("no"), QMetaType::Bool);
    EXPECT_FALSE(map->value("no").toBool());
    EXPECT_EQ(type("count"), QMetaType::LongLong);
    EXPECT_EQ(map->value("count").toLongLong(), -42);
    // The largest signed 64-bit value must survive exactly; one more is the IntegerOverflow row
    // below.
    EXPECT_EQ(map->value("big").toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(type("ratio"), QMetaType::Double);
    EXPECT_EQ(map->value("ratio").toDouble(), 2.5);
    // A real without a fraction stays a double and is not turned into an integer.
    EXPECT_EQ(type("whole"), QMetaType::Double);
    EXPECT_EQ(type("name"), QMetaType::QString);
    EXPECT_EQ(map->value("name").toString(), QStringLiteral("Fish & Chips «x»"));
    EXPECT_EQ(type("empty"), QMetaType::QString);
    EXPECT_EQ(type("numeric"), QMetaType::QString);
    EXPECT_EQ(type("blob"), QMetaType::QByteArray);
    // The length is given because the bytes start with a zero, which would otherwise end the
    // literal. AAEC yields the first three bytes and /w== the last, so the line break and
    // indentation between them must be skipped.
    EXPECT_EQ(map->value("blob").toByteArray(), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(type("when"), QMetaType::QDateTime);
    // The trailing Z marks UTC, so the result must not depend on the machine's time zone.
    EXPECT_EQ(map->value("when").toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10), QTimeZone::utc()));
    EXPECT_EQ(map->value("list").toList(), (QVariantList{qint64(1), QStringLiteral("two"), QVariantList{}}));
    EXPECT_EQ(map->value("list").toList().at(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(map->value("nested").toMap(), (QVariantMap{{"inner", true}}));
    // Counts the top-level keys, so an entry leaking out of the nested dict, such as "inner",
    // would show up here.
    EXPECT_EQ(map->size(), 13);
}

TEST_F(PropertyListFileTest, MissingFileIsNullopt)
{
    EXPECT_FALSE(PropertyList::readFile(temp.filePath("absent.plist")).has_value());
    EXPECT_FALSE(capture->messages(LogLevel::Error).isEmpty());
}

// One row of the table: the name labels the test, and the contents are written to the file as they
// are.
struct MalformedCase {
    const char *name;
    QByteArray contents;
};

/// Test names and failure messages show the row's name.
void PrintTo(const MalformedCase &row, std::ostream *out) { *out << row.name; }

class PropertyListMalformedTest : public PropertyListFileTest, public ::testing::WithParamInterface<MalformedCase>
{
};

TEST_P(PropertyListMalformedTest, IsRejectedWithALogLine)
{
    EXPECT_FALSE(readText(GetParam().contents).has_value());
    // Exactly one line: a rejected document must be neither silent nor reported again at each
    // level on the way out.
    EXPECT_EQ(capture->messages(LogLevel::Error).size(), 1);
}

QByteArray deeplyNested()
{
    // 300 arrays inside the dict go past the depth limit, though the XML itself is well formed.
    // With the 200 accepted below, the two tests bracket the limit without fixing its exact value.
    return plist("<dict><key>k</key>" + QByteArray("<array>").repeated(300) + QByteArray("</array>").repeated(300)
                 + "</dict>");
}

// Row names become part of the test names, so they must be unique and made of letters, digits or
// underscores. Most rows break a single rule inside an otherwise valid document. Truncated is cut
// at 60 bytes: the XML declaration and its newline take 39, so the text ends inside the DOCTYPE,
// before any element.
INSTANTIATE_TEST_SUITE_P(
    Table, PropertyListMalformedTest,
    ::testing::Values(
        MalformedCase{"Empty", ""},
        MalformedCase{"NotXml", "CFBundleVersion = 25;"},
        MalformedCase{"Truncated", plist("<dict><key>a</key><true/>").left(60)},
        MalformedCase{"UnclosedDict", plist("<dict><key>a</key><true/>")},
        MalformedCase{"RootIsArray", plist("<array/>")},
        MalformedCase{"NoPlistElement", "<dict><key>a</key><true/></dict>"},
        MalformedCase{"EmptyPlist", plist("")},
        MalformedCase{"TwoRootValues", plist("<dict/><dict/>")},
        MalformedCase{"ContentAfterPlist", plist("<dict/>") + "<dict/>"},
        MalformedCase{"UnknownElement", plist("<dict><key>a</key><number>1</number></dict>")},
        MalformedCase{"IntegerWithLetters", plist("<dict><key>a</key><integer>12a</integer></dict>")},
        MalformedCase{"IntegerOverflow", plist("<dict><key>a</key><integer>9223372036854775808</integer></dict>")},
        MalformedCase{"IntegerEmpty", plist("<dict><key>a</key><integer/></dict>")},
        MalformedCase{"RealNotANumber", plist("<dict><key>a</key><real>two</real></dict>")},
        MalformedCase{"BadBase64", plist("<dict><key>a</key><data>@@@@</data></dict>")},
        MalformedCase{"BadDate", plist("<dict><key>a</key><date>yesterday</date></dict>")},
        MalformedCase{"TextInsideTrue", plist("<dict><key>a</key><true>no</true></dict>")},
        MalformedCase{"KeyWithoutValue", plist("<dict><key>a</key></dict>")},
        MalformedCase{"KeyFollowedByKey", plist("<dict><key>a</key><key>b</key><true/></dict>")},
        MalformedCase{"ValueWithoutKey", plist("<dict><true/></dict>")},
        MalformedCase{"DuplicateKey", plist("<dict><key>a</key><true/><key>a</key><false/></dict>")},
        MalformedCase{"TextInsideArray", plist("<dict><key>a</key><array>loose</array></dict>")},
        MalformedCase{"ElementInsideString", plist("<dict><key>a</key><string>x<b/></string></dict>")},
        MalformedCase{"NestedTooDeeply", deeplyNested()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PropertyListParseTest, NestingUpToTheLimitIsRead)
{
    // The opening and closing tags are repeated equally often, so depth is the one thing under
    // test.
    const QByteArray xml = plist("<dict><key>k</key>" + QByteArray("<array>").repeated(200)
                                 + QByteArray("</array>").repeated(200) + "</dict>");
    EXPECT_TRUE(PropertyList::parse(xml).has_value());
}

} // namespace
