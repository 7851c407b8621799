/*
 * Joins the sidebar of sections to the page of the section in view. A sidebar choice only writes
 * the panel model; the observer set up in the constructor then finds that the model's section
 * differs from m_shown and calls showSection(), which builds a new page and fades it in while the
 * old one fades out. What stands under the page's header is decided by content(): a section's
 * widget, a notice, or nothing.
 */
#include "FerrickSettings/SettingsPanelView.h"

#include "FerrickSettings/SettingsLabel.h"
#include "FerrickSettings/SettingsSidebar.h"
#include "FerrickSettings/ShortcutsSettingsSection.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSSettingsPage.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubScrollArea.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace ferrick::settings {

namespace {

/// The 1-point hairline between the sidebar and the page, in the border colour.
class Hairline final : public QWidget
{
public:
    Hairline()
    {
        setFixedWidth(1);
        design::DSKit::setAccessibilityHidden(this, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), design::DesignScope::environment(this).paint(design::DSControlPaint::Border));
    }
};

/// The sections that stay listed when the settings objects are missing.
const std::vector<hub::SettingsSection> &fallbackSections()
{
    static const std::vector<hub::SettingsSection> sections{hub::SettingsSection::General,
                                                            hub::SettingsSection::Shortcuts,
                                                            hub::SettingsSection::Appearance};
    return sections;
}

} // namespace

SettingsPanelView::SettingsPanelView(hub::HubPanelModel &panel, core::ShortcutCatalog *catalog,
                                     std::optional<SettingsView> settings, QWidget *parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_catalog(catalog)
    , m_settings(std::move(settings))
{
    // The catalogue passed in replaces the one the settings carried. content() does the same
    // again, since it is static and may be given settings that never came through here.
    if (m_settings)
        m_settings->shortcutCatalog = m_catalog;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *sidebarColumn = new QVBoxLayout;
    sidebarColumn->setContentsMargins(0, 4, 0, 0);
    m_sidebar = new SettingsSidebar(sections(), m_panel.settingsSection(), [this](hub::SettingsSection section) {
        // Choosing the section already shown writes nothing.
        if (section != m_panel.settingsSection())
            m_panel.setSettingsSection(section);
    });
    sidebarColumn->addWidget(m_sidebar);
    // The panel gives its page the focus: the sidebar takes it, so the arrow keys walk the sections.
    setFocusProxy(m_sidebar);
    row->addLayout(sidebarColumn);
    row->addSpacing(8);
    row->addWidget(new Hairline);
    row->addSpacing(20);
    m_pageArea = new QWidget;
    auto *pageLayout = new QVBoxLayout(m_pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pageArea, 1);
    // Shown before observing, so m_shown already holds the panel's section when the observer first
    // compares.
    showSection(false);
    m_panelSubscription = m_panel.observe([this] {
        // A notification that leaves the section alone rebuilds nothing, so the page keeps its
        // scroll position.
        if (m_panel.settingsSection() != m_shown)
            showSection(true);
    });
}

SettingsPanelView::~SettingsPanelView() = default;

std::vector<hub::SettingsSection> SettingsPanelView::sections() const
{
    return m_settings ? listedSections(*m_settings) : fallbackSections();
}

// True only for Clipboard, when the settings do not offer it although its module is among the
// features. With the module absent the count is 0 and the section drops off the list.
bool SettingsPanelView::didNotStart(hub::SettingsSection section, const SettingsView &settings)
{
    // The clipboard's section stays when its store did not start, and says so.
    return section == hub::SettingsSection::Clipboard && !settings.offers(section)
        && settings.features.modules.count(hub::HubModule::Clipboard) != 0;
}

std::vector<hub::SettingsSection> SettingsPanelView::listedSections(const SettingsView &settings)
{
    std::vector<hub::SettingsSection> listed;
    // The order of allCases is the order in the sidebar, and the first section listed is the one
    // showSection() falls back on.
    for (const hub::SettingsSection section : core::allCases<hub::SettingsSection>())
        if (settings.offers(section) || didNotStart(section, settings))
            listed.push_back(section);
    return listed;
}

// At most one member of the result is set. The caller takes the widget over; showSection() does so
// by adding it to the page.
SettingsPanelView::Content SettingsPanelView::content(hub::SettingsSection section,
                                                      const std::optional<SettingsView> &settings,
                                                      core::ShortcutCatalog *catalog)
{
    if (!settings) {
        if (section == hub::SettingsSection::Shortcuts)
            return {new ShortcutsSettingsSection({}, catalog, {}), std::nullopt};
        if (section == hub::SettingsSection::Dictation)
            return {nullptr, dictationNotice};
        return {nullptr, settingsNotice};
    }
    SettingsView view = *settings;
    view.shortcutCatalog = catalog;
    if (QWidget *widget = view.content(section))
        return {widget, std::nullopt};
    if (didNotStart(section, view))
        return {nullptr, settingsNotice};
    // Neither offered nor failed to start: the empty Content leaves a header over an empty page.
    if (!view.offers(section))
        return {};
    // A feature page that exists but whose objects did not start.
    return {nullptr, section == hub::SettingsSection::Dictation ? dictationNotice : settingsNotice};
}

void SettingsPanelView::showSection(bool fades)
{
    const std::vector<hub::SettingsSection> listed = sections();
    hub::SettingsSection section = m_panel.settingsSection();
    // A section that is not listed gives way to the first that is: with the fallback list General,
    // Shortcuts, Appearance, a panel set to Dictation shows General. With nothing listed the
    // panel's section stands.
    if (std::find(listed.begin(), listed.end(), section) == listed.end() && !listed.empty())
        section = listed.front();
    m_shown = m_panel.settingsSection();
    m_sidebar->setSelection(section);

    if (m_page) {
        if (fades)
            fadeOut(m_page);
        else
            delete m_page;
    }
    // The old content went with the old page. Without this, pageContent() would still point at it
    // when the new section has neither a widget nor a notice.
    m_content = nullptr;
    m_page = new QWidget;
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new design::DSPageHeader(hub::SettingsSections::title(section)));
    auto *scroll = new hub::HubScrollArea;
    auto *container = new QWidget;
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    auto *page = new design::DSSettingsPage;
    containerLayout->addWidget(page);
    // The class name is needed here: the local variable hides the method of the same name.
    const Content content = SettingsPanelView::content(section, m_settings, m_catalog);
    m_notice = content.notice;
    if (content.widget)
        m_content = content.widget;
    else if (content.notice)
        m_content = new SettingsLabel(*content.notice, design::DSFont::text(11, design::DSWeight::regular),
                                      design::DSInkRole::Secondary);
    if (m_content)
        page->addSection(m_content);
    // In the scroll view first: the end air is the scroll view's.
    scroll->setPage(container);
    design::DSScrollEdgeFadeModifier::addEndAir(container, containerLayout);
    // Takes the spare height, so a short page keeps to the top.
    containerLayout->addStretch(1);
    column->addWidget(scroll, 1);
    m_pageArea->layout()->addWidget(m_page);
    if (fades)
        fadeIn(m_page);
}

// The effect and the animation are children of the page, so deleting the page during a fade ends
// both. The page is also the context of the connection, so `finished` cannot run after it is gone.
void SettingsPanelView::fade(QWidget *page, double from, double to, const char *name, std::function<void()> finished)
{
    auto *opacity = new QGraphicsOpacityEffect(page);
    opacity->setOpacity(from);
    page->setGraphicsEffect(opacity);
    auto *animation = new QPropertyAnimation(opacity, "opacity", page);
    animation->setObjectName(QLatin1String(name));
    animation->setDuration(sectionFadeMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QPropertyAnimation::finished, page, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsPanelView::fadeIn(QWidget *page)
{
    // The effect renders the page off screen: drop it once the page is opaque.
    fade(page, 0.0, 1.0, sectionFadeName, [page] { page->setGraphicsEffect(nullptr); });
}

void SettingsPanelView::fadeOut(QWidget *page)
{
    // The old page leaves the layout but stays where it was, over the new
    // one, until it has faded; meanwhile it takes no clicks and is not heard.
    const QRect place = page->geometry();
    m_pageArea->layout()->removeWidget(page);
    page->setGeometry(place);
    page->setAttribute(Qt::WA_TransparentForMouseEvents);
    page->setFocusPolicy(Qt::NoFocus);
    design::DSKit::setAccessibilityHidden(page, true);
    page->raise();
    // The animation that emits this signal is a child of the page, so deleting the page at once
    // would destroy the sender in the middle of its signal; deleteLater() waits for the event
    // loop.
    fade(page, 1.0, 0.0, sectionFadeOutName, [page] { page->deleteLater(); });
}

} // namespace ferrick::settings
