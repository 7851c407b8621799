/*
 * Checks a payload that carries several representations of one copy, keyed by type: its equality
 * and hash, its size and write-back order, and the property list it is stored as. The stored form
 * is read back by the payload class itself, altered to provoke refusals, and read by Python's
 * plistlib. Decoding gives an empty optional unless the input is a dictionary with at least one
 * entry whose values are data.
 */
#include "FerrickClipboard/MultiRepresentationPayload.h"
#include "FerrickClipboard/RichRepUTI.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::clipboard;

namespace {

// The three values differ in both length and fill byte, so a mix-up between types shows in the
// comparisons.
MultiRepresentationPayload standard()
{
    return MultiRepresentationPayload({{RichRepUTI::rtf(), QByteArray(100, 'r')},
                                       {RichRepUTI::html(), QByteArray(200, 'h')},
                                       {RichRepUTI::plain(), QByteArray(10, 't')}});
}

TEST(MultiRepresentationPayloadTest, HashSizeAndWriteBackOrder)
{
    // QMap keeps its entries sorted by key, so the order of insertion is gone before the payload
    // is built and can affect neither equality nor the hash.
    QMap<QString, QByteArray> reversed;
    reversed.insert(RichRepUTI::plain(), QByteArray(10, 't'));
    reversed.insert(RichRepUTI::html(), QByteArray(200, 'h'));
    reversed.insert(RichRepUTI::rtf(), QByteArray(100, 'r'));
    const MultiRepresentationPayload same(reversed);
    EXPECT_EQ(same, standard());
    EXPECT_EQ(same.canonicalHash(), standard().canonicalHash());

    auto changed = reversed;
    // One byte changes while all lengths stay the same, so the hash has to cover the contents. The
    // map is a copy, and writing to it leaves the first one as it was.
    changed[RichRepUTI::rtf()][5] = 'x';
    EXPECT_NE(MultiRepresentationPayload(changed).canonicalHash(), standard().canonicalHash());
    // Moving bytes between key and value is a different payload.
    EXPECT_NE(MultiRepresentationPayload({{QStringLiteral("ab"), "c"}}).canonicalHash(),
              MultiRepresentationPayload({{QStringLiteral("a"), "bc"}}).canonicalHash());

    // 100 + 200 + 10: the values alone are counted, not the type names.
    EXPECT_EQ(standard().byteSize(), 310);
    EXPECT_EQ(MultiRepresentationPayload().byteSize(), 0);
    EXPECT_EQ(standard().writeBackOrder(), (QStringList{RichRepUTI::html(), RichRepUTI::rtf(), RichRepUTI::plain()}));
    // A type that is not in the payload is skipped, and HTML still comes before RTF.
    EXPECT_EQ(MultiRepresentationPayload({{RichRepUTI::rtf(), "r"}, {RichRepUTI::html(), "h"}}).writeBackOrder(),
              (QStringList{RichRepUTI::html(), RichRepUTI::rtf()}));
}

TEST(MultiRepresentationPayloadTest, StoredFormRoundTripsIncludingLargeAndUnicodeEntries)
{
    // 70000 bytes is more than a 16-bit length can hold, so wider lengths and offsets are needed
    // in the binary form. The other entry has a key outside ASCII and an empty value, which must
    // come back as an entry rather than vanish.
    const std::vector<MultiRepresentationPayload> payloads = {
        standard(),
        MultiRepresentationPayload({{QStringLiteral("public.html"), QByteArray(70000, '<')}, {QStringLiteral("t\u00FDpe"), QByteArray()}}),
    };
    for (const auto &payload : payloads) {
        const QByteArray stored = payload.serialized();
        EXPECT_TRUE(stored.startsWith("bplist00"));
        EXPECT_EQ(MultiRepresentationPayload::fromSerialized(stored), payload);
    }
}

TEST(MultiRepresentationPayloadTest, RejectsWhatIsNotADictionaryOfData)
{
    const QByteArray header = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    struct Row {
        const char *name;
        QByteArray bytes;
        bool decodes;
    };
    // XML input is accepted too, although serialized() writes the binary form. An empty payload
    // can be serialized but is refused on the way back, so that round trip is not symmetrical.
    const std::vector<Row> table = {
        {"xml dictionary of data", header + "<dict><key>public.rtf</key><data>e1xydGYx</data></dict></plist>", true},
        {"not a property list", "hello", false},
        {"xml list root", header + "<array><data>AA==</data></array></plist>", false},
        {"xml string value", header + "<dict><key>a</key><string>x</string></dict></plist>", false},
        {"xml empty dictionary", header + "<dict/></plist>", false},
        {"binary empty dictionary", MultiRepresentationPayload().serialized(), false},
        {"truncated binary", standard().serialized().left(40), false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MultiRepresentationPayload::fromSerialized(row.bytes).has_value(), row.decodes);
    }
    // A binary list whose one value is a string, not data.
    QByteArray stringValue = MultiRepresentationPayload({{QStringLiteral("a"), "x"}}).serialized();
    // In a binary property list the high half of a marker byte is the type and the low half the
    // length: 0x41 is one byte of data, 0x51 a one-character ASCII string. The search skips the
    // 8-byte header and the 3 bytes of a one-entry dictionary. Swapping the marker leaves lengths
    // and offsets valid, so the value's type is the sole reason to refuse.
    const qsizetype data = stringValue.indexOf(char(0x41), 8 + 3); // the data marker of "x"
    // indexOf gives -1 when nothing is found, which must not be used as an index below.
    ASSERT_GT(data, 0);
    stringValue[data] = char(0x51);
    EXPECT_FALSE(MultiRepresentationPayload::fromSerialized(stringValue));
}

// Other property-list readers must accept the stored form: check with Python's
// plistlib where it is installed.
TEST(MultiRepresentationPayloadTest, StoredFormIsReadableByAnIndependentReader)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not installed";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("p.plist")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MultiRepresentationPayload({{RichRepUTI::rtf(), "{\\rtf1 x}"}, {QStringLiteral("t\u00FDpe"), QByteArray(300, 'z')}}).serialized());
    // The data must be flushed before another process opens the file.
    file.close();
    QProcess process;
    // The script prints key, length and Python type, sorted by key, so the expected line appears
    // only if both values are read as bytes. The RTF text is 9 bytes long.
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import plistlib,sys;d=plistlib.load(open(sys.argv[1],'rb'));"
                                          "print(sorted((k,len(v),type(v).__name__) for k,v in d.items()))"),
                           file.fileName()});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
              QStringLiteral("[('public.rtf', 9, 'bytes'), ('t\u00FDpe', 300, 'bytes')]"))
        << process.readAllStandardError().toStdString();
}

} // namespace
