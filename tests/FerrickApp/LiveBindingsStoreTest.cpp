/*
 * Checks which shortcuts are fixed, which key combinations count as taken by other shortcuts, and
 * what is written to disk as a snapshot of the installed ones. Each store is built on an in-memory
 * defaults store and a file path; bindings go in through install() and come back out either as a
 * map from combination to owner or as JSON. The JSON depends on a flag in the defaults, so the
 * snapshot tests set that flag first. Reading it back waits for background writes to finish.
 */
#include "Platform/SnapshotWriter.h"
#include "FerrickApp/shell/AppShortcuts.h"
#include "FerrickApp/shell/LiveBindingsStore.h"

#include "FerrickCore/HotkeyKeyNames.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace ferrick;
using namespace ferrick::app;
using core::HotkeyBinding;
using core::HotkeyCombination;
using core::ModifierFlags;

namespace {

// The name has to be one the key table knows, because value() is taken without a fallback.
quint16 key(const char *name)
{
    return core::HotkeyKeyNames::keyCode(QString::fromLatin1(name)).value();
}

constexpr ModifierFlags shiftCommand = ModifierFlags::shift | ModifierFlags::command;
constexpr ModifierFlags controlOption = ModifierFlags::control | ModifierFlags::option;

TEST(AppShortcutsTest, SwitcherIsOptionTabAndDeclaredKeysAreFixed)
{
    const HotkeyBinding switcher = AppShortcuts::switcherBinding();
    // 48 is the Tab key and 0x80000 the option modifier, which is displayed as Alt; the same pair
    // returns in the table and the snapshot below.
    EXPECT_EQ(switcher.keyCode(), 48);
    EXPECT_EQ(switcher.modifiers().rawValue, 0x80000u);
    EXPECT_EQ(switcher.displayString(), QStringLiteral("Alt+Tab"));

    QStringList ids;
    for (const core::ShortcutEntry &entry : AppShortcuts::declaredInSwiftUI()) {
        ids << entry.id;
        EXPECT_FALSE(entry.isConfigurable()) << entry.id.toStdString();
    }
    // The lists are compared in order, so a reordered declaration fails as well as a missing one.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("hub.selectTab"), QStringLiteral("hub.find"),
                                QStringLiteral("notes.save")}));
}

// The arguments of one install() call. An id may appear twice in a row's list, which is how
// replacement is tested.
struct Installed {
    const char *id;
    quint16 keyCode;
    ModifierFlags modifiers;
};

struct TakenCase {
    const char *name;
    std::vector<Installed> installed;
    // The shortcut being recorded: its own combination must not be reported as taken.
    const char *excluding;
    std::vector<std::pair<HotkeyCombination, QString>> expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const TakenCase &row, std::ostream *out) { *out << row.name; }

class TakenCombinationsTest : public ::testing::TestWithParam<TakenCase>
{
};

TEST_P(TakenCombinationsTest, ReportsOtherShortcutsWithTheirOwners)
{
    platform::MemoryDefaultsStore defaults;
    // This test never asks for a snapshot, so the path need not exist.
    LiveBindingsStore store(defaults, QStringLiteral("/nonexistent/unused.json"));
    for (const Installed &binding : GetParam().installed)
        store.install(QString::fromLatin1(binding.id), HotkeyBinding(binding.keyCode, binding.modifiers));

    // Comparing hashes ignores order but still fails on an extra, missing or wrongly labelled
    // combination.
    QHash<HotkeyCombination, QString> expected;
    for (const auto &[combination, label] : GetParam().expected)
        expected.insert(combination, label);
    EXPECT_EQ(store.takenCombinations(QString::fromLatin1(GetParam().excluding)), expected);
}

// In the second row dictation.toggle is being recorded, so D is absent from the result while the
// other four appear, key code 48 as "Tab". An id without a label of its own, shelf.open, is
// reported as itself. Installing clipboard.open twice leaves C and frees V. When two ids share V,
// clipboard.open wins although notes.open was installed first, because the order of the ids
// decides and not the order of installing.
INSTANTIATE_TEST_SUITE_P(
    Table, TakenCombinationsTest,
    ::testing::Values(
        TakenCase{"NothingInstalled", {}, "dictation.toggle", {}},
        TakenCase{"RecordedShortcutIsNotTakenOthersAreLabelled",
                  {{"dictation.toggle", key("D"), controlOption},
                   {"clipboard.open", key("V"), shiftCommand},
                   {"notes.open", key("N"), controlOption},
                   {"keyboard.cycleLayout", key("Space"), ModifierFlags::control},
                   {"windows.switcher", 48, ModifierFlags::option}},
                  "dictation.toggle",
                  {{HotkeyCombination(QStringLiteral("V"), shiftCommand), QStringLiteral("the clipboard")},
                   {HotkeyCombination(QStringLiteral("N"), controlOption), QStringLiteral("notes")},
                   {HotkeyCombination(QStringLiteral("Space"), ModifierFlags::control),
                    QStringLiteral("the layout switch")},
                   {HotkeyCombination(QStringLiteral("Tab"), ModifierFlags::option),
                    QStringLiteral("the window switcher")}}},
        TakenCase{"UnknownIdentifierIsItsOwnLabel",
                  {{"dictation.toggle", key("D"), controlOption}, {"shelf.open", key("S"), controlOption}},
                  "clipboard.open",
                  {{HotkeyCombination(QStringLiteral("D"), controlOption), QStringLiteral("dictation")},
                   {HotkeyCombination(QStringLiteral("S"), controlOption), QStringLiteral("shelf.open")}}},
        TakenCase{"ReinstallReplacesTheOldCombination",
                  {{"clipboard.open", key("V"), shiftCommand}, {"clipboard.open", key("C"), controlOption}},
                  "",
                  {{HotkeyCombination(QStringLiteral("C"), controlOption), QStringLiteral("the clipboard")}}},
        TakenCase{"SharedCombinationKeepsTheFirstIdentifierInOrder",
                  {{"notes.open", key("V"), shiftCommand}, {"clipboard.open", key("V"), shiftCommand}},
                  "",
                  {{HotkeyCombination(QStringLiteral("V"), shiftCommand), QStringLiteral("the clipboard")}}}),
    [](const ::testing::TestParamInfo<TakenCase> &info) { return std::string(info.param.name); });

class ShortcutSnapshotTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path() const { return m_dir.filePath(QStringLiteral("shortcuts.json")); }

    // Waits up to 20 s for the writer's background work before opening the file. A missing or
    // unparsable file gives an empty object, so a failed write shows up as a failed comparison in
    // the test.
    QJsonObject readSnapshot() const
    {
        (void)ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20));
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir m_dir;
    platform::MemoryDefaultsStore m_defaults;
};

TEST_F(ShortcutSnapshotTest, NotArmedWritesNothing)
{
    m_defaults.setValue(LiveBindingsStore::snapshotArmingKey(), false);
    LiveBindingsStore store(m_defaults, path());
    // With a binding installed, a missing file can be put down to the flag and not to an empty
    // store.
    store.install(QStringLiteral("clipboard.open"), HotkeyBinding::defaultBinding());
    store.writeShortcutSnapshotIfArmed();
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ShortcutSnapshotTest, ArmedWithNothingInstalledWritesAnEmptyList)
{
    m_defaults.setValue(LiveBindingsStore::snapshotArmingKey(), true);
    LiveBindingsStore store(m_defaults, path());
    store.writeShortcutSnapshotIfArmed();
    const QJsonObject snapshot = readSnapshot();
    // toArray() also gives an empty array when the key is absent, so the type is checked first.
    ASSERT_TRUE(snapshot.value(QStringLiteral("shortcuts")).isArray());
    EXPECT_TRUE(snapshot.value(QStringLiteral("shortcuts")).toArray().isEmpty());
}

TEST_F(ShortcutSnapshotTest, ArmedReplacesTheFileWithEveryInstalledBinding)
{
    m_defaults.setValue(LiveBindingsStore::snapshotArmingKey(), true);
    {
        // The inner scope closes the file, which puts the old text on disk before the store
        // writes.
        QFile stale(path());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("{\"shortcuts\": [{\"id\": \"stale\"}], \"more\": \"text that is longer than the new file\"}");
    }
    LiveBindingsStore store(m_defaults, path());
    // Installed in the reverse of the expected order: the snapshot lists bindings by id, and JSON
    // arrays compare in order.
    store.install(QStringLiteral("windows.switcher"), AppShortcuts::switcherBinding());
    store.install(QStringLiteral("clipboard.open"), HotkeyBinding::defaultBinding());
    store.writeShortcutSnapshotIfArmed();

    // 1179648 is 0x120000, the shift and command bits together, and 524288 is 0x80000, option
    // alone. Neither the stale id nor the "more" key may survive.
    const QJsonObject expected = QJsonDocument::fromJson(R"({"shortcuts": [
        {"id": "clipboard.open", "keyCode": 9, "modifiers": 1179648, "keys": "Shift+Super+V"},
        {"id": "windows.switcher", "keyCode": 48, "modifiers": 524288, "keys": "Alt+Tab"}
    ]})").object();
    EXPECT_EQ(readSnapshot(), expected);
}

TEST_F(ShortcutSnapshotTest, WriteFailureIsIgnored)
{
    m_defaults.setValue(LiveBindingsStore::snapshotArmingKey(), true);
    // Nothing creates the folder "missing", so the write has nowhere to go, and the call below
    // must still return normally.
    LiveBindingsStore store(m_defaults, m_dir.filePath(QStringLiteral("missing/shortcuts.json")));
    store.install(QStringLiteral("clipboard.open"), HotkeyBinding::defaultBinding());
    store.writeShortcutSnapshotIfArmed();
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("missing/shortcuts.json"))));
}

} // namespace
