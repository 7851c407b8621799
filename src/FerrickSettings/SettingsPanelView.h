#pragma once

#include "FerrickSettings/SettingsView.h"

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace ferrick::hub {
class HubPanelModel;
}

namespace ferrick::settings {

class SettingsSidebar;

/// The settings page of the hub panel: the sidebar of sections, a hairline,
/// and the page of the section in view (the panel model's settingsSection)
/// under its header, in a scroll area. A change of section replaces the page,
/// so it starts at the top. Without settings (the objects they bind did not
/// start) Shortcuts still lists the catalogue and the other pages say so.
/// Main thread only.
class SettingsPanelView final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString settingsNotice = QStringLiteral(
        "Settings need the clipboard store, which did not start this session. Restarting Ondrel usually brings it "
        "back.");
    static inline const QString dictationNotice =
        QStringLiteral("Dictation did not start this session. Restarting Ondrel usually brings it back.");

    /// `panel` must outlive the view; `catalog` may be null.
    SettingsPanelView(hub::HubPanelModel &panel, core::ShortcutCatalog *catalog, std::optional<SettingsView> settings,
                      QWidget *parent = nullptr);
    ~SettingsPanelView() override;

    /// The sections the sidebar lists, in order.
    /// The sections the sidebar lists: those offered, and a feature's section
    /// whose objects did not start this session (it shows the notice).
    static std::vector<hub::SettingsSection> listedSections(const SettingsView &settings);
    std::vector<hub::SettingsSection> sections() const;
    /// The section whose page is shown (the panel's, or the first listed when
    /// the panel's is not offered here).
    hub::SettingsSection shownSection() const { return m_shown; }
    SettingsSidebar *sidebar() const { return m_sidebar; }
    /// The content of the page shown (under the header), and its notice text if it is one.
    QWidget *pageContent() const { return m_content; }
    std::optional<QString> noticeText() const { return m_notice; }

    /// The content of one section, or the notice that stands in its place.
    struct Content {
        QWidget *widget = nullptr;
        std::optional<QString> notice;
    };
    static Content content(hub::SettingsSection section, const std::optional<SettingsView> &settings,
                           core::ShortcutCatalog *catalog);

    /// A change of section fades the old page out and the new one in, at
    /// once (ease out); the old page takes no input while it goes.
    static constexpr int sectionFadeMs = 150;
    /// The object names of the running fades (tests look for them).
    static constexpr char sectionFadeName[] = "SettingsSectionFade";
    static constexpr char sectionFadeOutName[] = "SettingsSectionFadeOut";

private:
    static bool didNotStart(hub::SettingsSection section, const SettingsView &settings);
    void showSection(bool fades);
    void fadeIn(QWidget *page);
    void fadeOut(QWidget *page);
    /// Runs the page's opacity from `from` to `to` under `name`; `finished` runs at its end.
    static void fade(QWidget *page, double from, double to, const char *name, std::function<void()> finished);

    hub::HubPanelModel &m_panel;
    core::ShortcutCatalog *m_catalog;
    std::optional<SettingsView> m_settings;
    SettingsSidebar *m_sidebar = nullptr;
    QWidget *m_pageArea = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_content = nullptr;
    std::optional<QString> m_notice;
    hub::SettingsSection m_shown = hub::SettingsSection::General;
    core::Subscription m_panelSubscription;
};

} // namespace ferrick::settings
