/*
 * Builds four pages of the welcome: the introduction, the choice of modules, the list of modules
 * that need no setup, and the closing page. Static functions work out the wording from the module
 * set, surface and shortcut labels, and the constructors lay the results out in a column with the
 * spare height at the bottom. Only the modules page changes after it is built: a click on a card
 * goes out through the callback, and the cards and count follow when setEnabledModules is called
 * with the new set.
 */
#include "FerrickWelcomeViews/WelcomePages.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickWelcomeViews/WelcomeScene.h"

#include "FerrickDesign/DSKit.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QPainter>

namespace ferrick::welcome {

using hub::HubModule;
namespace DSColor = design::DSColor;
namespace DSWeight = design::DSWeight;

namespace {

bool has(const hub::HubModuleSet &set, HubModule module)
{
    return set.count(module) != 0;
}

QString countWord(std::size_t count)
{
    static const char *const words[] = {"No", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    // Counts from 0 to 9 are spelled out and larger ones use digits: 4 gives "Four", 10 gives
    // "10". The bound comes from the table's own size, so the index cannot run past it.
    return count < std::size(words) ? QString::fromLatin1(words[count]) : QString::number(count);
}

/// A heading block: the heading over a wrapping line in the body font.
QVBoxLayout *headingBlock(WelcomeHeading *heading, const QString &line)
{
    // Created without a parent, so the caller must add the block to a page's layout, which then
    // owns it and gives its widgets their parent.
    auto *block = new QVBoxLayout;
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(6);
    block->addWidget(heading);
    if (!line.isEmpty())
        block->addWidget(welcomeText(line, design::DSFont::body, DSColor::textSecondary));
    return block;
}

QVBoxLayout *pageColumn(QWidget *page, int spacing)
{
    // Passing the page to the constructor installs the column as the page's layout, so whatever is
    // added later becomes the page's child.
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

/// A preset card: a flat button whose face is the card's plate.
class PresetCard final : public QAbstractButton
{
public:
    PresetCard(const hub::ModulePreset &preset, bool selected, QWidget *parent)
        : QAbstractButton(parent)
    {
        m_plate = new WelcomePlate(welcomeColumn(2), 6, this);
        m_plate->setCornerRadius(design::DSRadius::md);
        m_plate->setOutlined(selected);
        auto *title = welcomeText(preset.title, 13, DSWeight::medium, DSColor::text);
        auto *body = welcomeText(preset.cardBody, 11, DSWeight::regular, DSColor::textSecondary);
        for (QWidget *label : {static_cast<QWidget *>(title), static_cast<QWidget *>(body)}) {
            // The labels and the plate cover the whole card. Letting the mouse pass through them
            // is what makes a click anywhere reach the button.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The card's own accessible name already carries the title, so the labels would be
            // read as extra elements.
            design::DSKit::setAccessibilityHidden(label, true);
            m_plate->contentLayout()->addWidget(label);
        }
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_plate);
        m_plate->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_plate->setFocusRingOwner(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(preset.title + QStringLiteral(", ") + QString::number(preset.modules.size())
                          + QStringLiteral(" modules"));
        // A click must not toggle the card by itself; which one is selected is decided by the page
        // through setSelected.
        setCheckable(false);
        design::DSKit::setAccessibleSelected(this, selected);
        design::DSKit::setAccessibleValue(this, QAccessible::Button, QString());
    }

    void setSelected(bool selected)
    {
        // The outline and the accessible state change together, so what is seen and what is read
        // aloud agree.
        m_plate->setOutlined(selected);
        design::DSKit::setAccessibleSelected(this, selected);
    }

    QSize sizeHint() const override { return m_plate->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    // The card's text wraps, so a narrower card has to be taller. The inner layout knows by how
    // much, and it exists from the constructor on.
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // QAbstractButton leaves this pure virtual, so it must be defined; the plate, a child widget,
    // does the visible drawing.
    void paintEvent(QPaintEvent *) override {}
    // The plate draws the ring; a focus that came by keyboard is noted for it.
    void focusInEvent(QFocusEvent *event) override
    {
        design::DSKit::noteFocusIn(this, event);
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusOutEvent(event);
        // The ring belongs to the plate, so the plate is repainted once the focus has gone.
        m_plate->update();
    }

private:
    WelcomePlate *m_plate;
};

} // namespace

// MARK: copy

QString WelcomeIntroCopy::lead(const hub::HubModuleSet &present, core::HubSurfaceID surface)
{
    // Builds the sentence in three steps: the count, the place, then the names of up to four known
    // modules. Dictation, previews and keyboard in the notch give "Three small tools that live in
    // your notch — dictation, a window switcher, Dock previews and more."
    const std::size_t count = present.size();
    const bool one = count == 1;
    QString text = countWord(count) + (one ? QStringLiteral(" small tool") : QStringLiteral(" small tools"));
    if (surface == core::HubSurfaceID::FloatingIsland)
        text += QStringLiteral(" at the edge of your screen");
    else
        text += one ? QStringLiteral(" that lives in your notch") : QStringLiteral(" that live in your notch");
    QStringList named;
    if (has(present, HubModule::Dictation))
        named << QStringLiteral("dictation");
    if (has(present, HubModule::Clipboard))
        named << QStringLiteral("clipboard");
    // One module adds two names, so the number of names can exceed the number of modules. Previews
    // alone reads "One small tool that lives in your notch — a window switcher and Dock previews."
    if (has(present, HubModule::Previews))
        named << QStringLiteral("a window switcher") << QStringLiteral("Dock previews");
    if (has(present, HubModule::Notes))
        named << QStringLiteral("notes");
    // True when the set holds a module beyond the four that can be named. It compares modules with
    // modules, because the length of the name list would count previews twice: with previews and
    // audio, 2 > 1 holds, though there are also two names.
    const bool more = present.size() > std::size_t(std::count_if(present.begin(), present.end(), [](HubModule m) {
                          return m == HubModule::Dictation || m == HubModule::Clipboard || m == HubModule::Previews
                              || m == HubModule::Notes;
                      }));
    // With audio alone there is nothing to list, so the sentence ends before the dash.
    if (named.isEmpty())
        return text + QLatin1Char('.');
    text += QStringLiteral(" \u2014 ");
    if (more)
        return text + named.join(QStringLiteral(", ")) + QStringLiteral(" and more.");
    // A single name needs its own case; the code below would put "and" before it with nothing in
    // front.
    if (named.size() == 1)
        return text + named.first() + QLatin1Char('.');
    // Taken out of the list before the join, so that it appears only after "and": clipboard and
    // notes give "clipboard and notes".
    const QString last = named.takeLast();
    return text + named.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last + QLatin1Char('.');
}

QString WelcomeIntroCopy::modulesLead(bool hasCards)
{
    return hasCards ? QStringLiteral("Start from a set, or pick exactly. Change it any time in Settings.")
                    : QStringLiteral("Change it any time in Settings.");
}

QStringList WelcomeIntroCopy::sceneTools(const hub::HubModuleSet &present)
{
    static const HubModule modules[]
        = {HubModule::Dictation, HubModule::Clipboard, HubModule::Previews, HubModule::Notes};
    QStringList tools;
    // The index pairs each module with the tool at the same place in the scene's list. The two
    // must keep the same order, and that list needs at least four entries; a change to one order
    // calls for the same change in the other.
    for (int i = 0; i < 4; ++i) {
        if (has(present, modules[i]))
            tools << WelcomeScene::allIntroTools().at(i);
    }
    return tools;
}

// MARK: introduction

WelcomeIntroPage::WelcomeIntroPage(const hub::HubModuleSet &present, core::HubSurfaceID surface, bool reduceMotion,
                                   WelcomeAppIcon::Resolved icon, QWidget *parent)
    : QWidget(parent)
    , m_lead(WelcomeIntroCopy::lead(present, surface))
{
    setObjectName(QStringLiteral("WelcomeIntroPage"));
    auto *column = pageColumn(this, 12);
    auto *top = welcomeRow(10);
    // The icon arrives by value and is not used again here, so it can be moved into the view.
    top->addWidget(new WelcomeAppIconView(std::move(icon)), 0, Qt::AlignTop);
    m_heading = new WelcomeHeading(QStringLiteral("Welcome to Ondrel"));
    top->addWidget(m_heading, 1, Qt::AlignVCenter);
    column->addLayout(top);
    auto *texts = welcomeColumn(6);
    auto *lead = welcomeText(m_lead, design::DSFont::body, DSColor::textSecondary);
    lead->setObjectName(QStringLiteral("WelcomeLead"));
    texts->addWidget(lead);
    texts->addWidget(welcomeText(QStringLiteral("Setup takes about 3 minutes."), 11, DSWeight::regular,
                                 DSColor::textSecondary));
    column->addLayout(texts);
    m_scene = new WelcomeScene(WelcomeScene::Kind::Intro, surface, reduceMotion);
    // The scene gets its tools from the same module set as the lead above it, so the picture and
    // the text speak of the same modules.
    m_scene->setIntroTools(WelcomeIntroCopy::sceneTools(present));
    column->addWidget(m_scene);
    column->addStretch(1);
}

WelcomeIntroPage::~WelcomeIntroPage() = default;

// MARK: modules

WelcomeModulesPage::WelcomeModulesPage(const hub::HubModuleSet &present, const hub::HubModuleSet &enabled,
                                       std::function<void(const hub::ModulePreset &)> onPreset, QWidget *parent)
    : QWidget(parent)
    , m_present(present)
    , m_presets(hub::ModulePreset::offered(present))
{
    setObjectName(QStringLiteral("WelcomeModulesPage"));
    auto *column = pageColumn(this, 12);
    column->addWidget(new WelcomeSymbol(QStringLiteral("square.grid.2x2"), 22, DSColor::text), 0, Qt::AlignLeft);
    m_heading = new WelcomeHeading(QStringLiteral("Choose what's on"));
    column->addLayout(headingBlock(m_heading, WelcomeIntroCopy::modulesLead(!m_presets.empty())));
    // Starts empty; setEnabledModules fills it at the end of the constructor.
    m_countLabel = welcomeText(QString(), 11, DSWeight::regular, DSColor::text);
    m_countLabel->setObjectName(QStringLiteral("WelcomeModulesCount"));
    column->addWidget(m_countLabel);
    // Cards are appended in the order of m_presets, so the card and the preset at one index belong
    // together. setEnabledModules relies on this.
    for (const hub::ModulePreset &preset : m_presets) {
        auto *card = new PresetCard(preset, false, this);
        card->setObjectName(QStringLiteral("WelcomePresetCard"));
        // The lambda holds its own copies of the preset and the callback, so it does not depend on
        // the loop variable. It leaves the selection alone.
        connect(card, &QAbstractButton::clicked, this, [onPreset, preset] {
            if (onPreset)
                onPreset(preset);
        });
        m_cards.push_back(card);
        column->addWidget(card);
    }
    column->addWidget(welcomeText(QStringLiteral("Next, Ondrel asks only for what these need."), 11,
                                  DSWeight::regular, DSColor::textSecondary));
    column->addStretch(1);
    // Must come after the loop and the count label, since it writes to the label and visits a card
    // for every preset.
    setEnabledModules(enabled);
}

void WelcomeModulesPage::setEnabledModules(const hub::HubModuleSet &enabled)
{
    // Three enabled modules out of nine present read "3 of 9 on".
    m_count = QStringLiteral("%1 of %2 on").arg(enabled.size()).arg(m_present.size());
    design::setLabelText(m_countLabel, m_count);
    const std::optional<hub::ModulePreset> matching = hub::ModulePreset::matching(enabled, m_presets);
    // -1 stands for no matching card, as after a hand-picked mix. It is reset first because the
    // loop writes an index only on a match.
    m_selected = -1;
    for (std::size_t i = 0; i < m_presets.size(); ++i) {
        // The optional is tested before it is read; without a match every card comes out
        // unselected.
        const bool selected = matching && *matching == m_presets[i];
        if (selected)
            m_selected = int(i);
        // The cast holds because the constructor puts nothing but PresetCard objects into m_cards.
        // Every card is updated, not just the new choice, so the former one loses its outline. No
        // callback runs from here, so onPreset may lead back to this method without a loop.
        static_cast<PresetCard *>(m_cards[i])->setSelected(selected);
    }
}

WelcomeModulesPage::~WelcomeModulesPage() = default;

// MARK: also

std::vector<WelcomeAlsoPage::Entry> WelcomeAlsoPage::entries(const hub::HubModuleSet &enabled)
{
    struct Row {
        HubModule module;
        Entry entry;
    };
    // The table's order, not the set's, decides the order on the page: keyboard and media enabled
    // give Media, then Keyboard layouts. A module without a row here is left out, and the table is
    // built only once.
    static const std::vector<Row> table = {
        {HubModule::Focus,
         {QStringLiteral("timer"), QStringLiteral("Focus timer"),
          QStringLiteral("A timer in the notch, and your next meeting once Calendar is connected.")}},
        {HubModule::Media,
         {QStringLiteral("play.circle"), QStringLiteral("Media"), QStringLiteral("What is playing, one click away.")}},
        {HubModule::Audio,
         {QStringLiteral("speaker.wave.2"), QStringLiteral("Audio"),
          QStringLiteral("Volume, and the apps that make sound.")}},
        {HubModule::Shelf,
         {QStringLiteral("tray"), QStringLiteral("Shelf"), QStringLiteral("Drop a file on the notch to keep it close.")}},
        {HubModule::Keyboard,
         {QStringLiteral("keyboard"), QStringLiteral("Keyboard layouts"),
          QStringLiteral("Switch layouts; fix a word typed in the wrong one.")}},
    };
    std::vector<Entry> result;
    for (const Row &row : table) {
        if (has(enabled, row.module))
            result.push_back(row.entry);
    }
    return result;
}

WelcomeAlsoPage::WelcomeAlsoPage(const hub::HubModuleSet &enabled, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WelcomeAlsoPage"));
    auto *column = pageColumn(this, 12);
    m_heading = new WelcomeHeading(QStringLiteral("And also"));
    column->addLayout(headingBlock(m_heading, QStringLiteral("These need nothing from you. Find them in the hub.")));
    auto *rows = welcomeColumn(8);
    // With no matching module the loop adds nothing and the page shows just its heading and line.
    for (const Entry &entry : entries(enabled)) {
        auto *row = new WelcomePlate(welcomeRow(10), 10);
        row->setObjectName(QStringLiteral("WelcomeAlsoRow"));
        row->contentLayout()->addWidget(new WelcomeSymbol(entry.symbol, 15, DSColor::text, 24), 0, Qt::AlignVCenter);
        auto *texts = welcomeColumn(2);
        for (QWidget *label : {static_cast<QWidget *>(welcomeText(entry.title, 13, DSWeight::medium, DSColor::text)),
                               static_cast<QWidget *>(
                                   welcomeText(entry.line, 10, DSWeight::regular, DSColor::textSecondary))}) {
            // The row speaks for both labels through the name set below, for example "Media, What
            // is playing, one click away."
            design::DSKit::setAccessibilityHidden(label, true);
            texts->addWidget(label);
        }
        row->contentLayout()->addLayout(texts, 1);
        row->setAccessibleName(entry.title + QStringLiteral(", ") + entry.line);
        design::DSKit::setAccessibleValue(row, QAccessible::StaticText, QString());
        rows->addWidget(row);
    }
    column->addLayout(rows);
    column->addStretch(1);
}

WelcomeAlsoPage::~WelcomeAlsoPage() = default;

// MARK: done

QStringList WelcomeDonePage::entries(const hub::HubModuleSet &enabled, core::HubSurfaceID surface,
                                     const WelcomeShortcutLabels &labels)
{
    QStringList lines;
    // Added whatever is enabled, so the list is never empty. Any surface other than the floating
    // island gets the notch wording.
    lines << (surface == core::HubSurfaceID::FloatingIsland ? QStringLiteral("Click the tab at the edge")
                                                            : QStringLiteral("Click the notch"));
    // The label goes first: "Ctrl+Alt+V" would give "Ctrl+Alt+V clipboard".
    if (has(enabled, HubModule::Clipboard))
        lines << labels.clipboard + QStringLiteral(" clipboard");
    if (has(enabled, HubModule::Dictation))
        lines << labels.dictation + QStringLiteral(" dictation");
    return lines;
}

QString WelcomeDonePage::findOndrelLine(const QString &whereabouts)
{
    // The appended part begins with a space and a new sentence, so a text passed in should end
    // with its own full stop, as the default does. The escapes are "◈" and "›".
    return (whereabouts.isEmpty() ? QStringLiteral("Find Ondrel in the menu bar under \u25C8.") : whereabouts)
        + QStringLiteral(" Settings \u203A General \u203A Show the welcome again.");
}

WelcomeDonePage::WelcomeDonePage(const hub::HubModuleSet &enabled, core::HubSurfaceID surface,
                                 const WelcomeShortcutLabels &labels, const QString &whereabouts, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WelcomeDonePage"));
    auto *column = pageColumn(this, 12);
    m_heading = new WelcomeHeading(QStringLiteral("You're set."));
    column->addLayout(headingBlock(m_heading, findOndrelLine(whereabouts)));
    auto *rows = welcomeColumn(8);
    for (const QString &line : entries(enabled, surface, labels)) {
        auto *row = new WelcomePlate(welcomeRow(10), 10);
        row->setObjectName(QStringLiteral("WelcomeDoneRow"));
        row->contentLayout()->addWidget(new WelcomeSymbol(QStringLiteral("checkmark.circle.fill"), 13, DSColor::success),
                                        0, Qt::AlignVCenter);
        auto *text = welcomeText(line, 13, DSWeight::medium, DSColor::text);
        // Keeps each hint, with its shortcut, on one line beside the check mark.
        text->setWordWrap(false);
        row->contentLayout()->addWidget(text, 1);
        rows->addWidget(row);
    }
    column->addLayout(rows);
    column->addStretch(1);
}

WelcomeDonePage::~WelcomeDonePage() = default;

} // namespace ferrick::welcome
