#include "FerrickClipboard/RetentionSettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ferrick::clipboard;
using ferrick::platform::MemoryDefaultsStore;

namespace {

TEST(RetentionSettingsTest, ReadsTheStoredDays)
{
    struct Row {
        const char *name;
        QVariant stored;
        qint64 expected;
    };
    const std::vector<Row> table = {
        {"absent", QVariant(), 30},
        {"zero keeps forever", QVariant::fromValue(qint64(0)), 0},
        {"value outside the options", QVariant::fromValue(qint64(365)), 365},
        {"negative", QVariant::fromValue(qint64(-3)), -3},
        {"whole double", QVariant(7.0), 7},
        {"fractional double", QVariant(1.5), 30},
        {"digits as text", QVariant(QStringLiteral("7")), 30},
        {"bool", QVariant(true), 30},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        MemoryDefaultsStore defaults;
        if (row.stored.isValid())
            defaults.setValue(RetentionSettings::defaultsKey(), row.stored);
        RetentionSettings settings(defaults);
        EXPECT_EQ(settings.days(), row.expected);
        EXPECT_EQ(defaults.value(RetentionSettings::defaultsKey()), row.stored); // nothing written
    }
}

TEST(RetentionSettingsTest, CutoffUsesFixedDaysAndNeverOverflows)
{
    MemoryDefaultsStore defaults;
    RetentionSettings settings(defaults);
    const double now = 1'700'000'000.25;
    EXPECT_EQ(settings.cutoff(now), now - 30 * 86400.0);
    settings.setDays(1);
    EXPECT_EQ(settings.cutoff(now), now - 86400.0);
    settings.setDays(0);
    EXPECT_EQ(settings.cutoff(now), std::nullopt);
    settings.setDays(-5);
    EXPECT_EQ(settings.cutoff(now), std::nullopt);

    // An absurd stored count must give a date far in the past, never a wrapped
    // (future) one that would delete the whole history.
    for (const qint64 absurd : {std::numeric_limits<qint64>::max(), qint64(1) << 50, qint64(106751991167301)}) {
        defaults.setValue(RetentionSettings::defaultsKey(), QVariant::fromValue(absurd));
        RetentionSettings stored(defaults);
        const auto cutoff = stored.cutoff(now);
        ASSERT_TRUE(cutoff);
        EXPECT_TRUE(std::isfinite(*cutoff));
        EXPECT_LT(*cutoff, now);
    }
}

TEST(RetentionSettingsTest, SettingWritesAndCallsTheListenerEvenWhenUnchanged)
{
    MemoryDefaultsStore defaults;
    RetentionSettings settings(defaults);
    int listenerCalls = 0;
    int observed = 0;
    auto subscription = settings.changed().connect([&] { ++observed; });
    settings.setOnDaysChanged([&] { ++listenerCalls; });
    EXPECT_EQ(observed, 1);

    settings.setDays(30); // equal to the current value
    EXPECT_EQ(listenerCalls, 1);
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(defaults.integerValue(RetentionSettings::defaultsKey()), 30);

    settings.setDays(7);
    EXPECT_EQ(listenerCalls, 2);
    EXPECT_EQ(observed, 2);
    EXPECT_EQ(defaults.integerValue(RetentionSettings::defaultsKey()), 7);
    EXPECT_EQ((std::vector<qint64>(RetentionSettings::options.begin(), RetentionSettings::options.end())),
              (std::vector<qint64>{1, 7, 30, 0}));
}

} // namespace
