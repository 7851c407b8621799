/*
 * Checks what the module runtime does when it is handed the set of switched-off modules. One
 * fixture gives it bindings that append to a log, so a test can compare the exact acts and their
 * order, while allowances and shortcut records change small objects that are inspected directly.
 * The first apply acts on every binding to bring it into a known state; later ones act where a
 * module changed. A second fixture puts real hotkeys on a fake transport to count how often the
 * chords are handed over.
 */
#include "FerrickHub/ModuleRuntime.h"

#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickCore/HotkeyRouter.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "Platform/fake/FakeHotkeyTransport.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

/// A feature with its own saved on/off setting (like layout auto-switching or
/// Dock previews) that the module runtime may only allow or stop.
class SwitchableFeature
{
public:
    // Keeps a reference to the defaults, which must therefore outlive the feature.
    SwitchableFeature(platform::DefaultsStore &defaults, QString key)
        : m_defaults(defaults)
        , m_key(std::move(key))
    {
    }
    void setSavedEnabled(bool on) { m_defaults.setValue(m_key, on); }
    bool savedEnabled() const { return m_defaults.boolValue(m_key).value_or(false); }
    // Permission is held in memory and never touches the saved setting, so withdrawing it loses
    // nothing.
    void setAllowed(bool allowed) { m_allowed = allowed; }
    // Both must hold: saved on but not allowed is inactive, and so is allowed but saved off.
    bool isActive() const { return m_allowed && savedEnabled(); }

private:
    platform::DefaultsStore &m_defaults;
    QString m_key;
    bool m_allowed = true;
};

class ModuleRuntimeTest : public ::testing::Test
{
protected:
    // The bindings capture the fixture, so a runtime must not outlive it; the tests keep theirs as
    // locals. Dictation comes before Keyboard in the hotkey list, and the expected logs follow
    // that order.
    ModuleRuntime makeRuntime()
    {
        std::vector<ModuleRuntime::HotkeyBinding> hotkeys{
            {HubModule::Dictation, "dictation.toggle", [this] { log << "install dictation"; },
             [this] { log << "uninstall dictation"; },
             [this] { catalog.record(core::ShortcutCatalog::dictationToggle("Ctrl+Alt+D")); }},
            {HubModule::Keyboard, "keyboard.cycleLayout", [this] { log << "install keyboard"; },
             [this] { log << "uninstall keyboard"; },
             [this] { catalog.record(core::ShortcutCatalog::keyboardCycleLayout("Ctrl+Alt+K")); }},
        };
        // Dictation alone has an observer, so a switch of any other module must add no start or
        // stop line.
        std::vector<ModuleRuntime::ObserverBinding> observers{
            {HubModule::Dictation, [this] { log << "start escape"; }, [this] { log << "stop escape"; }}};
        std::vector<ModuleRuntime::AllowanceBinding> allowances{
            {HubModule::Keyboard, [this](bool on) { autoSwitch.setAllowed(on); }},
            {HubModule::Previews, [this](bool on) { dockPreviews.setAllowed(on); }},
        };
        // The id passed in is the one from the hotkey binding, and it must equal the id of the
        // recorded catalogue entry for the removal to find it.
        return ModuleRuntime(
            hotkeys, observers, allowances,
            [this](const QString &id) {
                log << "remove " + id;
                catalog.remove(id);
            },
            [this] { log << "cancel recording"; }, [this] { log << "cancel file"; });
    }

    bool catalogHas(const QString &id) const
    {
        for (const auto &entry : catalog.entries()) {
            if (entry.id == id)
                return true;
        }
        return false;
    }

    // Declared before the two features because they keep a reference to it.
    platform::MemoryDefaultsStore defaults;
    SwitchableFeature autoSwitch{defaults, "keyboard.autoSwitch"};
    SwitchableFeature dockPreviews{defaults, "dock.previews"};
    core::ShortcutCatalog catalog;
    QStringList log;
};

TEST_F(ModuleRuntimeTest, SwitchingDictationOffCancelsThenUninstallsThenLeavesTheCatalogue)
{
    ModuleRuntime runtime = makeRuntime();
    // The set names what is off. As this is the first apply, dictation is uninstalled although it
    // was never installed, and the keyboard is installed in the same pass. Hotkeys are handled
    // before observers, which puts "stop escape" last.
    runtime.apply({HubModule::Dictation});
    EXPECT_EQ(log, (QStringList{"cancel recording", "cancel file", "uninstall dictation", "remove dictation.toggle",
                                "install keyboard", "stop escape"}));
}

TEST_F(ModuleRuntimeTest, ASwitchedOffModuleKeepsItsSavedSettings)
{
    autoSwitch.setSavedEnabled(true);
    dockPreviews.setSavedEnabled(true);
    ModuleRuntime runtime = makeRuntime();

    runtime.apply({HubModule::Keyboard, HubModule::Previews});
    EXPECT_FALSE(autoSwitch.isActive());
    EXPECT_FALSE(dockPreviews.isActive());
    EXPECT_TRUE(autoSwitch.savedEnabled()) << "the saved setting is not written off";
    EXPECT_TRUE(dockPreviews.savedEnabled());

    // An empty set switches every module on. Permission returns, and the saved values that were
    // left alone make both features active again.
    runtime.apply({});
    EXPECT_TRUE(autoSwitch.isActive()) << "the feature resumes as the user left it";
    EXPECT_TRUE(dockPreviews.isActive());

    autoSwitch.setSavedEnabled(false);
    // The module is allowed the whole time; the feature is inactive because its own setting is now
    // off.
    runtime.apply({});
    EXPECT_FALSE(autoSwitch.isActive()) << "switching the module on does not switch the feature on";
}

TEST_F(ModuleRuntimeTest, AReEnabledModulesShortcutReturnsToTheCatalogue)
{
    ModuleRuntime runtime = makeRuntime();
    runtime.apply({});
    ASSERT_TRUE(catalogHas("keyboard.cycleLayout"));
    // Takes out the keyboard's entry and leaves dictation's, so removal goes by id and does not
    // empty the catalogue.
    runtime.apply({HubModule::Keyboard});
    EXPECT_FALSE(catalogHas("keyboard.cycleLayout"));
    EXPECT_TRUE(catalogHas("dictation.toggle"));
    runtime.apply({});
    EXPECT_TRUE(catalogHas("keyboard.cycleLayout"));
    // Nothing changed since the last call, and the count stays at two, one entry for each hotkey
    // binding.
    runtime.apply({});
    EXPECT_EQ(catalog.entries().size(), 2u) << "repeating apply does not duplicate entries";
}

// Both sets name modules that are off, so a module in before but missing from after is being
// switched on.
struct OneSwitchCase {
    const char *name;
    HubModuleSet before;
    HubModuleSet after;
    QStringList acts;
};

// googletest finds this by argument type and prints the name in failure messages in place of the
// raw bytes of the struct.
void PrintTo(const OneSwitchCase &row, std::ostream *out)
{
    *out << row.name;
}

// Adds a parameter to the logging fixture, so the rows reuse its bindings.
class ModuleRuntimeOneSwitchTest : public ModuleRuntimeTest, public ::testing::WithParamInterface<OneSwitchCase>
{};

// After the first apply, a module switched on or off acts alone: the bindings
// of the modules that stayed as they were are not uninstalled, installed,
// stopped or started again.
TEST_P(ModuleRuntimeOneSwitchTest, OnlyTheSwitchedModulesBindingsAct)
{
    const OneSwitchCase &row = GetParam();
    ModuleRuntime runtime = makeRuntime();
    // This first apply acts on every binding. Clearing the log afterwards leaves just the acts
    // caused by the change from before to after.
    runtime.apply(row.before);
    log.clear();
    runtime.apply(row.after);
    EXPECT_EQ(log, row.acts);
}

// The last argument turns each row's name into part of the test name, so names must be unique and
// contain no spaces or punctuation. In the row that switches two modules at once, dictation acts
// first although the keyboard is written first, because the binding list sets the order. Both
// hotkeys are finished before the observer stops.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModuleRuntimeOneSwitchTest,
    ::testing::Values(
        OneSwitchCase{"KeyboardOff", {}, {HubModule::Keyboard}, {"uninstall keyboard", "remove keyboard.cycleLayout"}},
        OneSwitchCase{"KeyboardBackOn", {HubModule::Keyboard}, {}, {"install keyboard"}},
        OneSwitchCase{"DictationOffWhileKeyboardStaysOff",
                      {HubModule::Keyboard},
                      {HubModule::Keyboard, HubModule::Dictation},
                      {"cancel recording", "cancel file", "uninstall dictation", "remove dictation.toggle", "stop escape"}},
        OneSwitchCase{"DictationBackOn", {HubModule::Dictation}, {}, {"install dictation", "start escape"}},
        OneSwitchCase{"TwoAtOnceInListOrder",
                      {},
                      {HubModule::Keyboard, HubModule::Dictation},
                      {"cancel recording", "cancel file", "uninstall dictation", "remove dictation.toggle",
                       "uninstall keyboard", "remove keyboard.cycleLayout", "stop escape"}},
        OneSwitchCase{"AModuleWithoutBindings", {}, {HubModule::Media}, {}},
        OneSwitchCase{"NothingChanged", {HubModule::Dictation}, {HubModule::Dictation}, {}}),
    [](const ::testing::TestParamInfo<OneSwitchCase> &info) { return info.param.name; });

TEST_F(ModuleRuntimeTest, OnlyTheSwitchedModulesAllowanceIsTold)
{
    QList<std::pair<HubModule, bool>> told;
    // Built with allowances alone, so the record holds nothing but allowance calls. The lambdas
    // capture it by reference, and it is declared first so that it outlives the runtime.
    ModuleRuntime counted(
        {}, {},
        {{HubModule::Keyboard, [&](bool on) { told.append({HubModule::Keyboard, on}); }},
         {HubModule::Previews, [&](bool on) { told.append({HubModule::Previews, on}); }}},
        {}, {}, {});
    counted.apply({});
    EXPECT_EQ(told.size(), 2) << "the first apply tells every allowance";
    told.clear();
    // Previews is told false, meaning not allowed; Keyboard stayed on and must not be told again.
    counted.apply({HubModule::Previews});
    EXPECT_EQ(told, (QList<std::pair<HubModule, bool>>{{HubModule::Previews, false}}));
}

/// Shortcuts over a router whose transport counts how often it is handed the
/// chords to take: each hand-over is a fresh set of key grabs on the display.
class ModuleRuntimeGrabTest : public ::testing::Test
{
protected:
    ModuleRuntimeGrabTest()
    {
        auto owned = std::make_unique<platform::FakeHotkeyTransport>();
        // The plain pointer is taken before ownership moves to the router, and stays valid for as
        // long as the router lives.
        transport = owned.get();
        router = std::make_unique<core::HotkeyRouter>(std::move(owned), nullptr, queue);
        // Each hotkey gets its own key code with the same modifiers, so the chords are distinct
        // and can be counted one by one.
        const auto hotkey = [this](std::uint16_t keyCode) {
            return std::make_unique<core::ClipboardHotkey>(
                core::HotkeyBinding(keyCode, core::ModifierFlags::control | core::ModifierFlags::option), nullptr,
                nullptr, *router, [] {});
        };
        clipboard = hotkey(9);
        keyboard = hotkey(49);
        dictation = hotkey(2);
    }

    ModuleRuntime makeRuntime()
    {
        // The install and uninstall lambdas refer to hotkeys owned by the fixture, while the
        // optional extra step is copied into the install lambda because the parameter ends with
        // this call.
        const auto binding = [](HubModule module, const char *id, core::ClipboardHotkey &hotkey,
                                std::function<void()> alsoOnInstall = {}) {
            return ModuleRuntime::HotkeyBinding{module, id,
                                                [&hotkey, alsoOnInstall] {
                                                    hotkey.install();
                                                    if (alsoOnInstall)
                                                        alsoOnInstall();
                                                },
                                                [&hotkey] { hotkey.uninstall(); }, {}};
        };
        // Like hold-to-speak, a monitor that is made anew at each install:
        // repeating the install takes its chord again.
        const auto remakeHold = [this] {
            // The assignment destroys the previous hold object before the new one is installed. An
            // unneeded repeat of dictation's install would therefore show up as extra hand-overs.
            hold = std::make_unique<core::ClipboardHotkey>(
                core::HotkeyBinding(3, core::ModifierFlags::control | core::ModifierFlags::option), nullptr, nullptr,
                *router, [] {});
            hold->install();
        };
        return ModuleRuntime({binding(HubModule::Clipboard, "clipboard.open", *clipboard),
                              binding(HubModule::Dictation, "dictation.toggle", *dictation, remakeHold),
                              binding(HubModule::Keyboard, "keyboard.cycleLayout", *keyboard)},
                             {}, {}, {}, {}, {});
    }

    // The order matters on destruction: the hotkeys go first, then the router they refer to, then
    // the queue and the clock under it.
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    platform::FakeHotkeyTransport *transport = nullptr;
    std::unique_ptr<core::HotkeyRouter> router;
    std::unique_ptr<core::ClipboardHotkey> clipboard, keyboard, dictation, hold;
};

TEST_F(ModuleRuntimeGrabTest, SwitchingOneModuleHandsTheChordsOverOnceAndKeepsTheOthers)
{
    ModuleRuntime runtime = makeRuntime();
    runtime.apply({});
    // Three bindings give four chords, since dictation's install also takes the hold chord.
    ASSERT_EQ(transport->claimedChords().size(), 4u);

    // The count runs from the start, so the test compares differences. Switching the keyboard off
    // hands over the remaining three chords in a single call, not one call for each chord.
    const int before = transport->claimCount();
    runtime.apply({HubModule::Keyboard});
    EXPECT_EQ(transport->claimCount() - before, 1) << "only the keyboard's chord is let go";
    EXPECT_EQ(transport->claimedChords().size(), 3u);

    const int off = transport->claimCount();
    // If the modules that stayed on were installed again, the hold object would be remade and the
    // count would rise by more than one.
    runtime.apply({});
    EXPECT_EQ(transport->claimCount() - off, 1) << "only the keyboard's chord is taken again";
    EXPECT_EQ(transport->claimedChords().size(), 4u);
}

} // namespace
} // namespace ferrick::hub
