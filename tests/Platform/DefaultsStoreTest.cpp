// The contract every DefaultsStore keeps, run against the in-memory store and
// the live JSON store alike.
#include "Platform/DefaultsStore.h"
#include "Platform/JsonDefaultsStore.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ferrick::platform;

namespace {

// The makers give the typed tests one way to create a store, whatever its constructor needs. A
// further implementation joins the contract with a maker like these and an entry in `StoreMakers`.
struct MemoryStoreMaker {
    std::unique_ptr<DefaultsStore> make() { return std::make_unique<MemoryDefaultsStore>(); }
};

// Owns the temporary folder, which is deleted with the maker. Nothing here creates the "Ferrick"
// subfolder in the path; the store is handed a path whose parent doesn't exist yet.
struct JsonStoreMaker {
    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> make()
    {
        return std::make_unique<JsonDefaultsStore>(dir.filePath(QStringLiteral("Ferrick/app.ferrick.json")));
    }
};

template<typename Maker>
class DefaultsStoreContract : public ::testing::Test
{
protected:
    // Must stay above `store`: members are initialised in this order, and the store's initialiser
    // calls the maker. On destruction the store goes first, while its folder still exists.
    Maker maker;
    std::unique_ptr<DefaultsStore> store = maker.make();
};

using StoreMakers = ::testing::Types<MemoryStoreMaker, JsonStoreMaker>;
// Puts a readable name into the test names, as in DefaultsStoreContract/Json, where GoogleTest
// would otherwise use a number.
class StoreMakerNames
{
public:
    template<typename T>
    static std::string GetName(int)
    {
        // Any type but the first is called "Json", so a third maker needs a branch of its own.
        return std::is_same_v<T, MemoryStoreMaker> ? "Memory" : "Json";
    }
};
TYPED_TEST_SUITE(DefaultsStoreContract, StoreMakers, StoreMakerNames);

// Builds a string list in its stored form, a QVariantList of QString, which is what a QStringList
// is turned into.
QVariantList strings(std::initializer_list<const char *> items)
{
    QVariantList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

struct NormaliseRow {
    const char *name;
    QVariant input;
    QVariant stored;
};

// Whatever integer type goes in, a qint64 comes out; a float becomes a double, a QStringList a
// QVariantList and a hash a map, inside containers too. For example, the uint 4000000000 is beyond
// a 32-bit int, whose limit is 2147483647, and must come back unchanged as a qint64.
TYPED_TEST(DefaultsStoreContract, NormalisesValuesToTheStoredTypes)
{
    const NormaliseRow rows[] = {
        {"int", QVariant(int(-7)), QVariant(qint64(-7))},
        {"uint", QVariant(uint(4000000000u)), QVariant(qint64(4000000000LL))},
        {"short", QVariant::fromValue(short(12)), QVariant(qint64(12))},
        {"unsignedChar", QVariant::fromValue(uchar(200)), QVariant(qint64(200))},
        {"smallULongLong", QVariant(qulonglong(99)), QVariant(qint64(99))},
        {"float", QVariant(1.5f), QVariant(1.5)},
        {"stringList", QVariant(QStringList{"a", "b"}), QVariant(strings({"a", "b"}))},
        {"nestedList", QVariant(QVariantList{int(1), QStringList{"x"}}),
         QVariant(QVariantList{qint64(1), QVariant(strings({"x"}))})},
        {"hash", QVariant(QVariantHash{{"n", uint(3)}}), QVariant(QVariantMap{{"n", qint64(3)}})},
        {"mapWithList", QVariant(QVariantMap{{"l", QStringList{"y"}}}), QVariant(QVariantMap{{"l", strings({"y"})}})},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        this->store->setValue(QStringLiteral("k"), row.input);
        // isSameValue() also looks at the type. QVariant's own comparison converts between number
        // types, so it would accept an int 12 where the qint64 12 is required.
        EXPECT_TRUE(DefaultsStore::isSameValue(this->store->value(QStringLiteral("k")), row.stored))
            << this->store->value(QStringLiteral("k")).typeName();
    }
}

// A refused value leaves the old one in place, logs an error naming the key and notifies nobody.
// One unsupported element is enough to refuse a whole list or map. "hugeUnsigned" is
// 18446744073709551615, above the qint64 limit of 9223372036854775807, whereas the same type
// holding 99 is accepted in the test above.
TYPED_TEST(DefaultsStoreContract, RefusesUnsupportedValuesAndKeepsTheOldOne)
{
    const std::pair<const char *, QVariant> rows[] = {
        {"dateTime", QVariant(QDateTime::fromSecsSinceEpoch(0))},
        {"url", QVariant(QUrl(QStringLiteral("https://example.invalid")))},
        {"notANumber", QVariant(std::nan(""))},
        {"infinity", QVariant(std::numeric_limits<double>::infinity())},
        {"hugeUnsigned", QVariant(std::numeric_limits<qulonglong>::max())},
        {"listWithDate", QVariant(QVariantList{qint64(1), QDateTime::fromSecsSinceEpoch(0)})},
        {"mapWithUrl", QVariant(QVariantMap{{"u", QUrl(QStringLiteral("x:y"))}})},
    };
    this->store->setValue(QStringLiteral("kept"), QStringLiteral("old"));
    int calls = 0;
    const auto subscription = this->store->observe(QStringLiteral("kept"), [&] { ++calls; });
    for (const auto &[name, input] : rows) {
        SCOPED_TRACE(name);
        // A new log for each row, so that a message from an earlier row can't satisfy the check
        // for this one.
        CaptureLogSink::Installed log;
        this->store->setValue(QStringLiteral("kept"), input);
        EXPECT_EQ(this->store->stringValue(QStringLiteral("kept")), QStringLiteral("old"));
        EXPECT_TRUE(log->contains(LogLevel::Error, QStringLiteral("\"kept\""))) << log->messages().join('\n').toStdString();
    }
    EXPECT_EQ(calls, 0);
}

TYPED_TEST(DefaultsStoreContract, NotifiesTheKeyOnlyOnARealChangeAfterStoring)
{
    auto &store = *this->store;
    const QString key = QStringLiteral("ferrick.test.value");
    QVariantList seen;
    int otherCalls = 0;
    // The handler reads the store instead of being given a value. It records the new value only if
    // the store was updated before it called its observers.
    const auto subscription = store.observe(key, [&] { seen.append(store.value(key)); });
    const auto other = store.observe(QStringLiteral("ferrick.test.other"), [&] { ++otherCalls; });

    // Twelve calls follow, and four of them change nothing: the second 1, the second true, the
    // same list again and the second removal. That leaves the eight notifications expected below.
    store.setValue(key, 1);
    store.setValue(key, qint64(1));       // same value, other integer type
    store.setValue(key, true);            // a bool is not the number 1
    store.setValue(key, true);
    store.setValue(key, 2.0);
    store.setValue(key, qint64(2));       // 2 is not 2.0
    store.setValue(key, QStringList{"a"});
    store.setValue(key, QVariantList{QStringLiteral("a")}); // the same list
    store.removeValue(key);
    store.removeValue(key);               // already absent
    store.setValue(key, 5);
    store.setValue(key, QVariant());      // an invalid value removes

    // Has to be an ASSERT: with fewer entries, seen.at(i) in the loop would go past the end.
    ASSERT_EQ(seen.size(), 8);
    const QVariant expected[] = {qint64(1), true, 2.0, qint64(2), QVariant(strings({"a"})), QVariant(), qint64(5),
                                 QVariant()};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(DefaultsStore::isSameValue(seen.at(i), expected[i])) << "notification " << i;
    EXPECT_EQ(otherCalls, 0);
    EXPECT_FALSE(store.contains(key));
}

// The subscription object controls the observation. The write of 1 is counted, and after reset()
// the write of 2 is not.
TYPED_TEST(DefaultsStoreContract, EndedSubscriptionIsNotCalled)
{
    int calls = 0;
    auto subscription = this->store->observe(QStringLiteral("k"), [&] { ++calls; });
    this->store->setValue(QStringLiteral("k"), 1);
    subscription.reset();
    this->store->setValue(QStringLiteral("k"), 2);
    EXPECT_EQ(calls, 1);
}

// What each typed reader must answer for one stored value. An empty optional means that the reader
// has to return nothing; for the types from string on, only the presence of an answer is compared.
struct ReaderRow {
    const char *name;
    QVariant stored; // invalid: the key is absent
    std::optional<bool> asBool;
    std::optional<qint64> asInteger;
    std::optional<double> asDouble;
    bool isString;
    bool isData;
    bool isArray;
    bool isDictionary;
    bool isStringArray;
};

TYPED_TEST(DefaultsStoreContract, TypedReadersAnswerOnlyForTheirType)
{
    const ReaderRow rows[] = {
        {"absent", QVariant(), {}, {}, {}, false, false, false, false, false},
        {"boolTrue", true, true, {}, {}, false, false, false, false, false},
        {"boolFalse", false, false, {}, {}, false, false, false, false, false},
        {"integer", qint64(5), {}, 5, 5.0, false, false, false, false, false},
        {"integerZero", qint64(0), {}, 0, 0.0, false, false, false, false, false},
        {"doubleWithFraction", 2.5, {}, {}, 2.5, false, false, false, false, false},
        {"wholeDouble", 3.0, {}, 3, 3.0, false, false, false, false, false},
        {"doubleBeyondInt64", 1e300, {}, {}, 1e300, false, false, false, false, false},
        {"numericString", QStringLiteral("1"), {}, {}, {}, true, false, false, false, false},
        {"trueString", QStringLiteral("true"), {}, {}, {}, true, false, false, false, false},
        {"data", QByteArray("\x01\x02", 2), {}, {}, {}, false, true, false, false, false},
        {"stringList", QVariant(strings({"a", "b"})), {}, {}, {}, false, false, true, false, true},
        {"emptyList", QVariant(QVariantList()), {}, {}, {}, false, false, true, false, true},
        {"mixedList", QVariant(QVariantList{QStringLiteral("a"), qint64(1)}), {}, {}, {}, false, false, true, false,
         false},
        {"dictionary", QVariant(QVariantMap{{"a", true}}), {}, {}, {}, false, false, false, true, false},
    };
    auto &store = *this->store;
    const QString key = QStringLiteral("k");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // For the "absent" row this passes an invalid value, which removes the key.
        store.setValue(key, row.stored);
        EXPECT_EQ(store.boolValue(key), row.asBool);
        EXPECT_EQ(store.integerValue(key), row.asInteger);
        EXPECT_EQ(store.doubleValue(key), row.asDouble);
        EXPECT_EQ(store.stringValue(key).has_value(), row.isString);
        EXPECT_EQ(store.dataValue(key).has_value(), row.isData);
        EXPECT_EQ(store.arrayValue(key).has_value(), row.isArray);
        EXPECT_EQ(store.dictionaryValue(key).has_value(), row.isDictionary);
        EXPECT_EQ(store.stringArrayValue(key).has_value(), row.isStringArray);
    }
    // The rows checked only that there is an answer; these lines check its content.
    store.setValue(key, QVariant(strings({"x", "y"})));
    EXPECT_EQ(store.stringArrayValue(key), (QStringList{"x", "y"}));
    // The explicit length keeps the zero byte, which would otherwise end the literal at once and
    // give an empty array.
    store.setValue(key, QByteArray("\0z", 2));
    EXPECT_EQ(store.dataValue(key), QByteArray("\0z", 2));
}

// Values given to the constructor follow the same rules as setValue(): converted to the stored
// types, or left out with an error in the log.
TEST(MemoryDefaultsStore, InitialValuesAreNormalisedAndUnsupportedOnesRefused)
{
    CaptureLogSink::Installed log;
    const MemoryDefaultsStore store(QVariantMap{{"n", int(4)}, {"list", QStringList{"a"}}, {"bad", QUrl()}});
    EXPECT_TRUE(DefaultsStore::isSameValue(store.value(QStringLiteral("n")), qint64(4)));
    EXPECT_EQ(store.stringArrayValue(QStringLiteral("list")), QStringList{"a"});
    EXPECT_FALSE(store.contains(QStringLiteral("bad")));
    EXPECT_TRUE(log->contains(LogLevel::Error, QStringLiteral("\"bad\"")));
    EXPECT_EQ(store.keys(), (QStringList{"list", "n"}));
}

} // namespace
