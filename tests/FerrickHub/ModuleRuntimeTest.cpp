#include "FerrickHub/ModuleRuntime.h"

#include "FerrickCore/ShortcutCatalog.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

/// A feature with its own saved on/off setting (like layout auto-switching or
/// Dock previews) that the module runtime may only allow or stop.
class SwitchableFeature
{
public:
    SwitchableFeature(platform::DefaultsStore &defaults, QString key)
        : m_defaults(defaults)
        , m_key(std::move(key))
    {
    }
    void setSavedEnabled(bool on) { m_defaults.setValue(m_key, on); }
    bool savedEnabled() const { return m_defaults.boolValue(m_key).value_or(false); }
    void setAllowed(bool allowed) { m_allowed = allowed; }
    bool isActive() const { return m_allowed && savedEnabled(); }

private:
    platform::DefaultsStore &m_defaults;
    QString m_key;
    bool m_allowed = true;
};

class ModuleRuntimeTest : public ::testing::Test
{
protected:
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
        std::vector<ModuleRuntime::ObserverBinding> observers{
            {HubModule::Dictation, [this] { log << "start escape"; }, [this] { log << "stop escape"; }}};
        std::vector<ModuleRuntime::AllowanceBinding> allowances{
            {HubModule::Keyboard, [this](bool on) { autoSwitch.setAllowed(on); }},
            {HubModule::Previews, [this](bool on) { dockPreviews.setAllowed(on); }},
        };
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

    platform::MemoryDefaultsStore defaults;
    SwitchableFeature autoSwitch{defaults, "keyboard.autoSwitch"};
    SwitchableFeature dockPreviews{defaults, "dock.previews"};
    core::ShortcutCatalog catalog;
    QStringList log;
};

TEST_F(ModuleRuntimeTest, SwitchingDictationOffCancelsThenUninstallsThenLeavesTheCatalogue)
{
    const ModuleRuntime runtime = makeRuntime();
    runtime.apply({HubModule::Dictation});
    EXPECT_EQ(log, (QStringList{"cancel recording", "cancel file", "uninstall dictation", "remove dictation.toggle",
                                "install keyboard", "stop escape"}));
}

TEST_F(ModuleRuntimeTest, ASwitchedOffModuleKeepsItsSavedSettings)
{
    autoSwitch.setSavedEnabled(true);
    dockPreviews.setSavedEnabled(true);
    const ModuleRuntime runtime = makeRuntime();

    runtime.apply({HubModule::Keyboard, HubModule::Previews});
    EXPECT_FALSE(autoSwitch.isActive());
    EXPECT_FALSE(dockPreviews.isActive());
    EXPECT_TRUE(autoSwitch.savedEnabled()) << "the saved setting is not written off";
    EXPECT_TRUE(dockPreviews.savedEnabled());

    runtime.apply({});
    EXPECT_TRUE(autoSwitch.isActive()) << "the feature resumes as the user left it";
    EXPECT_TRUE(dockPreviews.isActive());

    autoSwitch.setSavedEnabled(false);
    runtime.apply({});
    EXPECT_FALSE(autoSwitch.isActive()) << "switching the module on does not switch the feature on";
}

TEST_F(ModuleRuntimeTest, AReEnabledModulesShortcutReturnsToTheCatalogue)
{
    const ModuleRuntime runtime = makeRuntime();
    runtime.apply({});
    ASSERT_TRUE(catalogHas("keyboard.cycleLayout"));
    runtime.apply({HubModule::Keyboard});
    EXPECT_FALSE(catalogHas("keyboard.cycleLayout"));
    EXPECT_TRUE(catalogHas("dictation.toggle"));
    runtime.apply({});
    EXPECT_TRUE(catalogHas("keyboard.cycleLayout"));
    runtime.apply({});
    EXPECT_EQ(catalog.entries().size(), 2u) << "repeating apply does not duplicate entries";
}

} // namespace
} // namespace ferrick::hub
