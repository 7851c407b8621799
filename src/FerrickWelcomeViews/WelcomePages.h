#pragma once

#include "FerrickWelcome/WelcomeCopy.h"
#include "FerrickWelcomeViews/WelcomeAppIcon.h"
#include "FerrickWelcomeViews/WelcomeWidgets.h"

#include "FerrickCore/HubSurfaceID.h"
#include "FerrickHub/HubModule.h"
#include "FerrickHub/ModulePreset.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;

namespace ferrick::welcome {

class WelcomeHeading;
class WelcomeScene;

/// The introduction's texts for the modules that exist in this build: the
/// count word and the tools it names follow them, so a build without a
/// module never mentions it.
namespace WelcomeIntroCopy {
/// "Nine small tools that live in your notch — dictation, clipboard, a window
/// switcher, Dock previews, notes and more." (the edge of the screen for the bubble).
QString lead(const hub::HubModuleSet &present, core::HubSurfaceID surface);
/// The modules page's line under its heading: without any card only
/// "Change it any time in Settings.".
QString modulesLead(bool hasCards);
/// The introduction scene's rows: dictation, clipboard, window switcher and
/// notes, each only when its module exists.
QStringList sceneTools(const hub::HubModuleSet &present);
} // namespace WelcomeIntroCopy

/// The introduction (step 0): the icon and "Welcome to Ondrel", the lead,
/// how long setup takes, and the introduction scene.
class WelcomeIntroPage final : public QWidget
{
    Q_OBJECT

public:
    WelcomeIntroPage(const hub::HubModuleSet &present, core::HubSurfaceID surface, bool reduceMotion,
                     WelcomeAppIcon::Resolved icon, QWidget *parent = nullptr);
    ~WelcomeIntroPage() override;

    WelcomeHeading *heading() const { return m_heading; }
    WelcomeScene *scene() const { return m_scene; }
    QString lead() const { return m_lead; }

private:
    WelcomeHeading *m_heading;
    WelcomeScene *m_scene;
    QString m_lead;
};

/// The module choice (step 3): the count of modules on, one card per preset
/// this build can offer (the one matching the enabled modules outlined as
/// selected), and what comes next. Pressing a card applies its preset.
class WelcomeModulesPage final : public QWidget
{
    Q_OBJECT

public:
    WelcomeModulesPage(const hub::HubModuleSet &present, const hub::HubModuleSet &enabled,
                       std::function<void(const hub::ModulePreset &)> onPreset, QWidget *parent = nullptr);
    ~WelcomeModulesPage() override;

    /// Shows the count and the selected card for `enabled` on the same
    /// cards (a pressed card keeps the keyboard).
    void setEnabledModules(const hub::HubModuleSet &enabled);
    /// The modules that exist here (what the page was made for).
    const hub::HubModuleSet &presentModules() const { return m_present; }

    WelcomeHeading *heading() const { return m_heading; }
    QString countLine() const { return m_count; }
    const std::vector<QAbstractButton *> &cards() const { return m_cards; }
    /// The index of the selected card; -1 when none.
    int selectedCard() const { return m_selected; }

private:
    hub::HubModuleSet m_present;
    std::vector<hub::ModulePreset> m_presets;
    WelcomeHeading *m_heading;
    QLabel *m_countLabel = nullptr;
    QString m_count;
    std::vector<QAbstractButton *> m_cards;
    int m_selected = -1;
};

/// "And also" (step 11): the enabled modules that have no try-it page.
class WelcomeAlsoPage final : public QWidget
{
    Q_OBJECT

public:
    struct Entry {
        QString symbol;
        QString title;
        QString line;
        bool operator==(const Entry &) const = default;
    };
    /// The table's rows whose module is enabled, in table order.
    static std::vector<Entry> entries(const hub::HubModuleSet &enabled);

    explicit WelcomeAlsoPage(const hub::HubModuleSet &enabled, QWidget *parent = nullptr);
    ~WelcomeAlsoPage() override;

    WelcomeHeading *heading() const { return m_heading; }

private:
    WelcomeHeading *m_heading;
};

/// "You're set." (step 12): where to find Ondrel again, and how to open the
/// hub, the clipboard and dictation when those are on.
class WelcomeDonePage final : public QWidget
{
    Q_OBJECT

public:
    static QStringList entries(const hub::HubModuleSet &enabled, core::HubSurfaceID surface,
                               const WelcomeShortcutLabels &labels);

    /// The line under the heading: where Ondrel's menu is (the menu bar's
    /// sentence when `whereabouts` is empty), then how to see the welcome again.
    static QString findOndrelLine(const QString &whereabouts);

    WelcomeDonePage(const hub::HubModuleSet &enabled, core::HubSurfaceID surface, const WelcomeShortcutLabels &labels,
                    const QString &whereabouts = QString(), QWidget *parent = nullptr);
    ~WelcomeDonePage() override;

    WelcomeHeading *heading() const { return m_heading; }

private:
    WelcomeHeading *m_heading;
};

} // namespace ferrick::welcome
