/*
 * Decides which settings sections exist and builds their pages from the pointers and builders the
 * struct carries. The offers method is the gate: offeredSections filters the full list of sections
 * through it, and content refuses whatever it rejects before dereferencing anything. The wholeList
 * method combines the two into one titled column. Apart from these, makeRecorderSetup translates
 * between stored key codes and the key names a recorder works with.
 */
#include "FerrickSettings/SettingsView.h"

#include "FerrickSettings/AccentPresetSettingsSection.h"
#include "FerrickSettings/GeneralSettingsSection.h"
#include "FerrickSettings/ShortcutsSettingsSection.h"

#include "FerrickCore/EnumTraits.h"
#include "FerrickCore/HotkeyKeyNames.h"
#include "FerrickDesign/DSSettingsSection.h"
#include "FerrickHub/ModulesSettingsSection.h"

#include <QVBoxLayout>

namespace ferrick::settings {

bool SettingsView::offers(hub::SettingsSection section) const
{
    switch (section) {
    case hub::SettingsSection::General:
        return hubOpenSettings && fullScreenVisibility && screenSelectionSettings && versionBanner;
    case hub::SettingsSection::Modules:
        // Both stores may exist while no module does; the section is then left out too.
        return moduleAvailability && moduleShutdown && !features.modules.empty();
    case hub::SettingsSection::Shortcuts:
        return true;
    case hub::SettingsSection::Appearance:
        return accentStore != nullptr;
    case hub::SettingsSection::Clipboard:
        return clipboard.ignoreList && clipboard.retention;
    case hub::SettingsSection::Experimental:
        return experimental.hasRows();
    case hub::SettingsSection::Dictation:
    case hub::SettingsSection::AiLimits: {
        // Looks the section up without inserting, and treats an entry holding an empty function
        // the same as no entry.
        const auto page = featurePages.find(section);
        return page != featurePages.end() && page->second;
    }
    }
    return false;
}

std::vector<hub::SettingsSection> SettingsView::offeredSections() const
{
    std::vector<hub::SettingsSection> sections;
    for (const hub::SettingsSection section : core::allCases<hub::SettingsSection>()) {
        if (offers(section))
            sections.push_back(section);
    }
    return sections;
}

// Each call builds a new page, and the pages constructed here get no parent, so the caller must
// place the result in a layout or otherwise take ownership.
QWidget *SettingsView::content(hub::SettingsSection section) const
{
    if (!offers(section))
        return nullptr;
    switch (section) {
    case hub::SettingsSection::General:
        return new GeneralSettingsSection(*this);
    case hub::SettingsSection::Modules:
        // These dereferences rely on offers having tested the same pointers. A page that comes to
        // need another pointer must have it tested there as well.
        return new hub::ModulesSettingsSection(*moduleAvailability, *moduleShutdown, features);
    case hub::SettingsSection::Shortcuts:
        return new ShortcutsSettingsSection(shortcutRecorders, shortcutCatalog, recorderServices,
                                            currentShortcutRecorders);
    case hub::SettingsSection::Appearance:
        return new AccentPresetSettingsSection(*accentStore, reducesMotion);
    case hub::SettingsSection::Clipboard:
        return new ClipboardSettingsSection(clipboard);
    case hub::SettingsSection::Experimental:
        return new ExperimentalSettingsSection(experimental);
    case hub::SettingsSection::Dictation:
    case hub::SettingsSection::AiLimits:
        // The lookup cannot throw, since offers has found the key and a callable builder, but the
        // builder itself may still return null.
        return featurePages.at(section)();
    }
    return nullptr;
}

QWidget *SettingsView::wholeList() const
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    for (const hub::SettingsSection section : offeredSections()) {
        QWidget *page = content(section);
        // Checked before the titled section is made, so no heading appears without a page under
        // it.
        if (!page)
            continue;
        auto *titled = new design::DSSettingsSection(hub::SettingsSections::title(section));
        titled->setObjectName(core::rawValue(section));
        titled->addWidget(page);
        column->addWidget(titled);
    }
    // Takes up spare height, so the sections stay together at the top of a tall window.
    column->addStretch(1);
    return list;
}

ShortcutRecorderSetup makeRecorderSetup(QString id, QString title, QString action, QString hint, quint16 keyCode,
                                      core::ModifierFlags modifiers,
                                      std::function<void(quint16 keyCode, core::ModifierFlags modifiers)> store,
                                      QHash<core::HotkeyCombination, QString> takenByOthers,
                                      core::HotkeyArrivalCheck *arrivalCheck,
                                      std::optional<core::HotkeyCombination> defaultCombination)
{
    // The values are matched to the struct's members by position, so their order must follow the
    // declaration. The empty braces stand in the place of onPick, which is assigned below.
    ShortcutRecorderSetup spec{std::move(id),
                              std::move(title),
                              std::move(action),
                              std::move(hint),
                              std::move(takenByOthers),
                              core::HotkeyCombination(core::HotkeyKeyNames::name(keyCode), modifiers),
                              {},
                              arrivalCheck,
                              std::move(defaultCombination)};
    // The callback owns the store function, because it is called long after this function has
    // returned. An empty store makes a pick do nothing.
    spec.onPick = [store = std::move(store)](const core::HotkeyCombination &combination) {
        const std::optional<quint16> code = core::HotkeyKeyNames::keyCode(combination.key());
        if (!code || !store)
            return;
        store(*code, combination.modifiers());
    };
    return spec;
}

} // namespace ferrick::settings
