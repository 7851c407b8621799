/*
 * Checks how a map of strings becomes a typed test command and how an outcome becomes JSON. Table
 * rows pair an input map with the command parse must return, or nullopt where it must refuse, and
 * one parameterised test compares them. A separate test pins path canonicalisation and the fixed
 * key set of the snapshot, where an unset count is filled in from another field.
 */
#include "FerrickShelf/ShelfTestControl.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace ferrick::shelf::ShelfTestControl;

namespace {

struct ParseRow {
    const char *name;
    QMap<QString, QString> info;
    std::optional<Command> expected;
};
// GoogleTest finds this by argument-dependent lookup, so a failing row is reported by its name
// instead of a dump of its bytes.
void PrintTo(const ParseRow &row, std::ostream *os)
{
    *os << row.name;
}

// With key left null the map holds only "cmd" and value is ignored, which is how the Unknown row
// sends a bare command.
QMap<QString, QString> cmd(const char *name, const char *key = nullptr, const QString &value = {})
{
    QMap<QString, QString> info{{QStringLiteral("cmd"), QString::fromLatin1(name)}};
    if (key)
        info.insert(QString::fromLatin1(key), value);
    return info;
}

const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

class ShelfTestControlParseTest : public testing::TestWithParam<ParseRow>
{
};

TEST_P(ShelfTestControlParseTest, AcceptsOnlyWellFormedCommandsInsideTheTemporaryFolders)
{
    EXPECT_EQ(parse(GetParam().info), GetParam().expected);
}

// Paths are judged by where they resolve but returned as written: /tmp/a/../b stays inside and
// keeps its dots, while /tmp/../etc/passwd ends at /etc/passwd and is refused, as is the root
// itself. A hash needs 64 hex digits and comes back in lower case, so 63 digits fail, and so do 63
// plus a "g". The capitalised "True" and "Rotate" are refused. Row names become test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, ShelfTestControlParseTest,
    testing::Values(
        ParseRow{"Empty", {}, std::nullopt},
        ParseRow{"DropUnderTmp", cmd("drop", "path", QStringLiteral("/tmp/a/./b.txt")), Drop{QStringLiteral("/tmp/a/./b.txt")}},
        ParseRow{"DropUnderPrivateTmp", cmd("drop", "path", QStringLiteral("/private/tmp/x")), Drop{QStringLiteral("/private/tmp/x")}},
        ParseRow{"DropOfTheRootItself", cmd("drop", "path", QStringLiteral("/tmp/")), std::nullopt},
        ParseRow{"DropClimbingOut", cmd("drop", "path", QStringLiteral("/tmp/../etc/passwd")), std::nullopt},
        ParseRow{"DropRelative", cmd("drop", "path", QStringLiteral("tmp/x")), std::nullopt},
        ParseRow{"LocateWandersInside", cmd("locate", "path", QStringLiteral("/tmp/a/../b")), Locate{QStringLiteral("/tmp/a/../b")}},
        ParseRow{"FindImageUpperCase", cmd("findImage", "sha256", QString(64, QLatin1Char('A'))), FindImage{QString(64, QLatin1Char('a'))}},
        ParseRow{"FindImageTooShort", cmd("findImage", "sha256", QString(63, QLatin1Char('a'))), std::nullopt},
        ParseRow{"FindImageNotHex", cmd("findImage", "sha256", QString(63, QLatin1Char('a')) + QLatin1Char('g')), std::nullopt},
        ParseRow{"DragOut", cmd("dragOut", "uuid", uuid), DragOut{QUuid::fromString(uuid)}},
        ParseRow{"RemoveBadUuid", cmd("remove", "uuid", QStringLiteral("nope")), std::nullopt},
        ParseRow{"SuppressDropTrue", cmd("suppressDrop", "value", QStringLiteral("true")), SuppressDrop{true}},
        ParseRow{"SuppressCapitalised", cmd("suppressDragOut", "value", QStringLiteral("True")), std::nullopt},
        ParseRow{"PdfActions", cmd("pdfActions", "uuid", uuid), PdfActions{QUuid::fromString(uuid)}},
        ParseRow{"PdfRun", [] { auto info = cmd("pdfRun", "uuid", uuid); info.insert(QStringLiteral("action"), QStringLiteral("combineImages")); return info; }(),
                 PdfRun{ferrick::shelf::ShelfPDFAction::CombineImages, QUuid::fromString(uuid)}},
        ParseRow{"PdfRunOtherCase", [] { auto info = cmd("pdfRun", "uuid", uuid); info.insert(QStringLiteral("action"), QStringLiteral("Rotate")); return info; }(),
                 std::nullopt},
        ParseRow{"PdfRunWithoutAction", cmd("pdfRun", "uuid", uuid), std::nullopt},
        ParseRow{"SuppressPDF", cmd("suppressPDF", "value", QStringLiteral("false")), SuppressPDF{false}},
        ParseRow{"Unknown", cmd("explode"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShelfTestControlTest, CanonicalPathsAndTheSnapshotShape)
{
    // Empty and "." segments vanish, ".." cancels "b", and the trailing slash is dropped.
    EXPECT_EQ(canonicalPath(QStringLiteral("//a/./b/../c/")), QStringLiteral("/a/c"));
    // Climbing above the root stays at the root.
    EXPECT_EQ(canonicalPath(QStringLiteral("/../..")), QStringLiteral("/"));
    // The leading /private is removed, and with nothing left the result is the root. This lets
    // /private/tmp/a and /tmp/a compare as one place.
    EXPECT_EQ(canonicalPath(QStringLiteral("/private")), QStringLiteral("/"));
    EXPECT_EQ(canonicalPath(QStringLiteral("/private/tmp/a")), QStringLiteral("/tmp/a"));
    Outcome outcome;
    outcome.command = QStringLiteral("drop");
    outcome.itemCount = 3;
    const QJsonObject json = outcomeJSON(outcome);
    // The size is 37 here and again below with more fields set, because unset fields are still
    // written. A key that is added or removed must change both checks.
    EXPECT_EQ(json.size(), 37);
    EXPECT_EQ(json.value(QStringLiteral("shelfCount")).toInt(), 3);
    // shelfCountBefore was not set, so it takes itemCount, 3.
    EXPECT_EQ(json.value(QStringLiteral("shelfCountBefore")).toInt(), 3);
    // A missing key would read as undefined, not null, so this also proves the key is present.
    EXPECT_TRUE(json.value(QStringLiteral("locatedUUID")).isNull());
    EXPECT_EQ(json.value(QStringLiteral("uuid")).toString(), QString());

    outcome.command = QStringLiteral("pdfRun");
    // Once set, the earlier count is reported as 2, while shelfCountAfter still follows itemCount,
    // 3.
    outcome.shelfCountBefore = 2;
    outcome.pdfRan = true;
    outcome.pdfActions = QStringList{QStringLiteral("rotate")};
    const QJsonObject run = outcomeJSON(outcome);
    EXPECT_EQ(run.size(), 37);
    EXPECT_EQ(run.value(QStringLiteral("shelfCountBefore")).toInt(), 2);
    EXPECT_EQ(run.value(QStringLiteral("shelfCountAfter")).toInt(), 3);
    EXPECT_EQ(run.value(QStringLiteral("pdfActions")).toArray().size(), 1);
    EXPECT_TRUE(run.value(QStringLiteral("pdfRan")).toBool());
}

} // namespace
