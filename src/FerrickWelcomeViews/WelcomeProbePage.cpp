/*
 * Builds the page of one try-it step and keeps it current while the person works elsewhere. The
 * constructor stacks the heading, instruction, scene, step extras, missing grants and result line,
 * then subscribes to the models and runs a first refresh. Signals from the probe, setup and
 * speech-model sources go through scheduleRefresh(), which folds a burst of them into one
 * refresh() on the next turn of the event loop. refresh() works out whether the speech model is
 * missing, then updates the model card, the switcher hint, the missing rows and the result line. A
 * changed shortcut takes its own path and rewrites the instruction and an open recorder at once.
 */
#include "FerrickWelcomeViews/WelcomeProbePage.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickWelcomeViews/WelcomeRows.h"
#include "FerrickWelcomeViews/WelcomeScene.h"
#include "FerrickWelcomeViews/WelcomeWidgets.h"

#include "FerrickWelcome/WelcomeFlow.h"

#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSControlPaint.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickSettings/HotkeyRecorderView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace ferrick::welcome {

namespace DSColor = design::DSColor;
namespace DSWeight = design::DSWeight;

namespace {

// Used for the viewport margins and again in heightFor(); the two must agree, or the box would be
// too low or too high for its lines.
constexpr int textInset = 10;
constexpr int minimumBoxHeight = 64;

// Adds a nested layout that holds a place in the column, so content made later, or taken away and
// made again, lands at the same position. The column owns the layout.
QVBoxLayout *slot(QVBoxLayout *column)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    column->addLayout(layout);
    return layout;
}

design::DSTextButton *accentTextButton(const QString &title, int weight)
{
    auto *label = welcomeText(title, 11, weight, DSColor::text);
    label->setWordWrap(false);
    label->setAccentTint(true);
    auto *button = new design::DSTextButton(design::DSTextButtonSize::Row, label);
    button->setText(title);
    return button;
}

} // namespace

// MARK: test box

WelcomeTestBox::WelcomeTestBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("WelcomeTestBox"));
    setAccessibleName(QStringLiteral("Dictation test box"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setViewportMargins(textInset, textInset, textInset, textInset);
    // Tab moves the keyboard to the next control instead of typing a tab character.
    setTabChangesFocus(true);
    // The viewport lies over the box and must not fill itself, or it would cover the background
    // that event() paints underneath.
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Has to run before the first heightFor() below, which measures the font set here.
    applyDesign();
    // Two lines to begin with, up to three as the text grows.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        // The document layout of QPlainTextEdit gives its height in lines, not pixels. An empty
        // box counts 1 and is raised to 2; five lines are held at 3, and the rest scrolls.
        const int lines = std::clamp(int(document()->size().height()), 2, 3);
        setFixedHeight(std::max(minimumBoxHeight, heightFor(lines)));
    });
    // The connection above reacts to later edits, so the starting height is set here.
    setFixedHeight(std::max(minimumBoxHeight, heightFor(2)));
}

WelcomeTestBox::~WelcomeTestBox() = default;

// The pixel height for a number of text lines in the current font, with the inset and the document
// margin counted at top and bottom. With a line spacing of 16 and a document margin of 4, two
// lines give 32 + 20 + 8 = 60, which callers raise to the minimum of 64; three lines give 76.
int WelcomeTestBox::heightFor(int lines) const
{
    const QFontMetrics metrics(font());
    return lines * metrics.lineSpacing() + 2 * textInset + 2 * int(document()->documentMargin());
}

// Stays at the two-line height however much text there is; growth comes from the fixed height set
// when the contents change.
QSize WelcomeTestBox::sizeHint() const
{
    return {320, std::max(minimumBoxHeight, heightFor(2))};
}

QSize WelcomeTestBox::minimumSizeHint() const
{
    return {120, minimumBoxHeight};
}

bool WelcomeTestBox::event(QEvent *event)
{
    // The event is not consumed here: it goes on to the base class after the colours and font are
    // renewed.
    if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::Polish)
        applyDesign();
    if (event->type() == QEvent::Paint) {
        // The chrome, on the box itself: the viewport (inset by the margins)
        // draws the text over it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        const bool focused = hasFocus();
        design::DSRoundedRectangle(design::DSRadiusRole::Md)
            .fill(env.paint(design::DSControlPaint::Elevated))
            .strokeBorder(env.paint(focused ? design::DSControlPaint::Focus : design::DSControlPaint::Control),
                          focused ? 2 : 1)
            .draw(painter, QRectF(rect()), env.styleTokens());
        // Ends the box's own paint event, so the base class draws no frame over the chrome. The
        // text is unaffected, because it is painted through the viewport's separate paint event.
        return true;
    }
    return QPlainTextEdit::event(event);
}

void WelcomeTestBox::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    setFont(design::DSKit::font(design::DSFont::body, env).font);
    QPalette p = palette();
    p.setColor(QPalette::Text, env.themeColor(DSColor::text));
    // Base and Window are transparent for the same reason the viewport does not fill itself: the
    // painted chrome has to show through behind the text.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    setPalette(p);
}

// The outline's colour and width depend on hasFocus() and are painted on the box, not the
// viewport, so a focus change has to ask for a repaint of the box itself.
void WelcomeTestBox::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    update();
}

void WelcomeTestBox::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    update();
}

// MARK: page

std::vector<WelcomeSetupRow> WelcomeProbePage::neededRows(int step)
{
    // The order here is the order of the rows on the page. The default covers clipboard, switcher,
    // Dock previews and notes. Screen Recording is not listed for the switcher, as refresh()
    // mentions it in the hint instead of a row.
    switch (step) {
    case WelcomeStep::hubProbe:
        return {};
    case WelcomeStep::dictationProbe:
        return {WelcomeSetupRow::Accessibility, WelcomeSetupRow::Microphone};
    default:
        return {WelcomeSetupRow::Accessibility};
    }
}

// Depends on its arguments alone, so shortcutChanged() can call it again with a new label. With a
// dictation label of "Ctrl+D" the dictation text reads "Click the box, press Ctrl+D, say a
// sentence, press Ctrl+D again." A step without its own case gets the notes text.
QString WelcomeProbePage::instruction(int step, core::HubSurfaceID surface, const WelcomeShortcutLabels &labels,
                                      const QString &fixedSwitcherLabel)
{
    switch (step) {
    case WelcomeStep::hubProbe:
        return surface == core::HubSurfaceID::FloatingIsland ? QStringLiteral("Click the tab at the edge of your screen.")
                                                             : QStringLiteral("Click the notch.");
    case WelcomeStep::dictationProbe:
        return QStringLiteral("Click the box, press ") + labels.dictation + QStringLiteral(", say a sentence, press ")
            + labels.dictation + QStringLiteral(" again.");
    case WelcomeStep::clipboardProbe:
        return QStringLiteral("Copy this line with Ctrl+C, then press ") + labels.clipboard
            + QStringLiteral(" anywhere.");
    case WelcomeStep::switcherProbe:
        return WelcomeCopy::switcherInstruction(labels, fixedSwitcherLabel);
    case WelcomeStep::dockPreviewsProbe:
        return QStringLiteral("Point at an app in the Dock.");
    default:
        return QStringLiteral("Press ") + labels.notes + QStringLiteral(" and write anything.");
    }
}

// The text shown once the probe model reports the step done. Clipboard and notes have no case of
// their own and share "Done".
QString WelcomeProbePage::resultText(int step)
{
    switch (step) {
    case WelcomeStep::hubProbe:
        return QStringLiteral("That's the hub. Everything is one click away.");
    case WelcomeStep::dictationProbe:
        return QStringLiteral("Typed by your voice, on this computer.");
    case WelcomeStep::switcherProbe:
        return QStringLiteral("That's the switcher.");
    case WelcomeStep::dockPreviewsProbe:
        return QStringLiteral("Nice.");
    default:
        return QStringLiteral("Done");
    }
}

WelcomeProbePage::WelcomeProbePage(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("WelcomeProbePage"));
    // The rest of the page uses the probe model without a null check, so a missing one is replaced
    // here. The setup model may stay null and is checked where it is used.
    if (!m_inputs.probes)
        m_inputs.probes = WelcomeProbeModel::inert();
    const int step = m_inputs.step;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *headingBlock = new QVBoxLayout;
    headingBlock->setSpacing(6);
    m_heading = new WelcomeHeading(WelcomeCopy::title(step), this);
    headingBlock->addWidget(m_heading);
    m_instruction = welcomeText(instruction(step, m_inputs.surface, m_inputs.labels, m_inputs.fixedSwitcherLabel),
                                design::DSFont::body, DSColor::textSecondary, this);
    m_instruction->setObjectName(QStringLiteral("WelcomeInstruction"));
    headingBlock->addWidget(m_instruction);
    column->addLayout(headingBlock);

    m_scene = new WelcomeScene(WelcomeScene::kindForProbeStep(step), m_inputs.surface, m_inputs.reduceMotion, this);
    column->addWidget(m_scene);

    // The step's extras.
    const auto hint = [this](const QString &text) {
        // Also stores the label in m_hint, so refresh() can rewrite the switcher's hint and
        // hintText() can read it.
        m_hint = welcomeText(text, 11, DSWeight::regular, DSColor::textSecondary, this);
        m_hint->setObjectName(QStringLiteral("WelcomeHint"));
        return m_hint;
    };
    switch (step) {
    case WelcomeStep::hubProbe:
        if (m_inputs.surface == core::HubSurfaceID::FloatingIsland)
            column->addWidget(hint(QStringLiteral(
                "Pull it away from the edge \u2014 it comes off as a round button. Push it back and it sticks.")));
        break;
    case WelcomeStep::dictationProbe: {
        m_testBox = new WelcomeTestBox(this);
        // Filled in before textChanged is connected, so restoring the kept text is not reported to
        // the probe model as a new dictation.
        m_testBox->setPlainText(m_inputs.dictationText);
        m_testBox->moveCursor(QTextCursor::End);
        connect(m_testBox, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = m_testBox->toPlainText();
            // The owner gets the text first, to keep it; the probe model is told second and judges
            // whether the step is done.
            if (m_inputs.onDictationTextChanged)
                m_inputs.onDictationTextChanged(text);
            m_inputs.probes->dictationFieldChanged(text);
        });
        column->addWidget(m_testBox);
        if (m_inputs.modelSetup) {
            // Copied so that the row's download and cancel callbacks hold their own setup and do
            // not reach into the page.
            const WelcomeModelSetup setup = *m_inputs.modelSetup;
            // The builder ignores its key because this list has a single one, "model". It runs
            // when refresh() makes that key appear, not here.
            m_modelCard = std::make_unique<design::DSKeyedRows>(slot(column), [this, setup](const QString &) {
                return new WelcomeModelRowView(
                    setup, setup.notInstalledPresentation(), [setup] { setup.download(); },
                    [setup] { setup.cancel(); }, this);
            });
        }
        if (m_inputs.shortcut) {
            auto *changer = new QVBoxLayout;
            changer->setSpacing(6);
            auto *label = new QWidget;
            auto *labelRow = new QHBoxLayout(label);
            labelRow->setContentsMargins(0, 0, 0, 0);
            labelRow->setSpacing(4);
            m_chevronHolder = new QWidget;
            // A fixed width keeps the title from shifting when the right and down chevrons are
            // swapped.
            m_chevronHolder->setFixedWidth(12);
            auto *chevronLayout = new QHBoxLayout(m_chevronHolder);
            chevronLayout->setContentsMargins(0, 0, 0, 0);
            labelRow->addWidget(m_chevronHolder);
            auto *title = welcomeText(QStringLiteral("Change shortcut"), 11, DSWeight::regular, DSColor::text);
            title->setWordWrap(false);
            title->setAccentTint(true);
            labelRow->addWidget(title);
            auto *button = new design::DSTextButton(design::DSTextButtonSize::Row, label);
            button->setObjectName(QStringLiteral("WelcomeChangeShortcut"));
            button->setAccessibleName(QStringLiteral("Change shortcut"));
            connect(button, &QAbstractButton::clicked, this, [this] { toggleShortcutChanger(); });
            m_changeShortcut = button;
            changer->addWidget(button, 0, Qt::AlignLeft);
            m_recorderSlot = new QVBoxLayout;
            m_recorderSlot->setContentsMargins(0, 0, 0, 0);
            changer->addLayout(m_recorderSlot);
            column->addLayout(changer);
            // Draws the chevron and sets the spoken value for the closed state.
            m_changingShortcut = true;
            // Flipping from true lands on false: the right chevron and "collapsed" are set, and
            // the recorder part finds nothing to remove and returns.
            toggleShortcutChanger();
        }
        break;
    }
    case WelcomeStep::clipboardProbe: {
        auto *plate = new WelcomePlate(welcomeRow(8), 10, this);
        auto *line = new settings::SettingsLabel(WelcomeCopy::clipboardSampleLine(),
                                                 design::DSFont::text(13, DSWeight::medium), design::DSInkRole::Text,
                                                 true, plate);
        line->setObjectName(QStringLiteral("WelcomeSampleLine"));
        plate->contentLayout()->addWidget(line, 1);
        auto *copy = accentTextButton(QStringLiteral("Copy this line"), DSWeight::regular);
        copy->setObjectName(QStringLiteral("WelcomeCopyLine"));
        copy->setAccessibleName(QStringLiteral("Copy this line"));
        connect(copy, &QAbstractButton::clicked, this, [this] {
            // The same function supplies the line shown above, so the copied text matches what the
            // person sees. Copying does not complete the step here; the result line waits for the
            // probe model.
            const QString sample = WelcomeCopy::clipboardSampleLine();
            if (m_inputs.copyPlainText)
                m_inputs.copyPlainText(sample);
            else
                QGuiApplication::clipboard()->setText(sample);
        });
        plate->contentLayout()->addWidget(copy, 0, Qt::AlignVCenter);
        m_copyButton = copy;
        column->addWidget(plate);
        break;
    }
    case WelcomeStep::switcherProbe:
        // Starts empty; the refresh() at the end of the constructor chooses the text from the
        // Screen Recording state.
        column->addWidget(hint(QString()));
        break;
    case WelcomeStep::dockPreviewsProbe:
        column->addWidget(hint(QStringLiteral("The system may ask once more \u2014 choose Allow.")));
        break;
    default:
        break;
    }

    m_missing = std::make_unique<design::DSKeyedRows>(slot(column),
                                                      [this](const QString &key) { return makeMissingRow(key); });
    // The result line stands at the foot of the page. On these pages the
    // window stands in a bottom corner while the person works in the hub,
    // whose panels stay above it from the top of the screen: the foot is the
    // part of the window they leave in view, even on a small screen.
    column->addStretch(1);
    m_resultSlot = slot(column);

    // Connected after the slots exist, since refresh() writes into them.
    m_probeSubscription = m_inputs.probes->changed.connect([this] { scheduleRefresh(); });
    if (m_inputs.setup)
        m_setupSubscription = m_inputs.setup->changed.connect([this] { scheduleRefresh(); });
    if (m_inputs.modelSetup)
        m_modelSubscription = m_inputs.modelSetup->observe([this] { scheduleRefresh(); });
    // Not deferred like the others: the instruction and recorder should name the new shortcut
    // straight away, and nothing else on the page depends on it.
    if (m_inputs.shortcut)
        m_shortcutSubscription = m_inputs.shortcut->observe([this] { shortcutChanged(); });
    // Runs directly rather than through the timer, so the rows and the result line are in place
    // when the constructor returns.
    refresh();
    if (m_testBox)
        m_testBox->setFocus(Qt::OtherFocusReason);
}

WelcomeProbePage::~WelcomeProbePage() = default;

QString WelcomeProbePage::instructionText() const
{
    return design::labelSourceText(m_instruction);
}

// Three signals in one turn of the event loop lead to one refresh: the first sets the flag and
// starts the timer, the other two return early. The timer is bound to the page, so it does not
// fire after the page is destroyed.
void WelcomeProbePage::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

// Flips the state, then brings the chevron, the spoken value and the recorder in line with it. The
// constructor also uses it to set up the closed state.
void WelcomeProbePage::toggleShortcutChanger()
{
    m_changingShortcut = !m_changingShortcut;
    if (m_chevronHolder) {
        QLayout *layout = m_chevronHolder->layout();
        // Deleting a layout item does not delete its widget, so both are deleted to leave the
        // holder empty.
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        auto *chevron = WelcomeSymbol::accent(m_changingShortcut ? QStringLiteral("chevron.down")
                                                                 : QStringLiteral("chevron.right"),
                                              11, 12);
        layout->addWidget(chevron);
    }
    if (m_changeShortcut)
        design::DSKit::setAccessibleValue(m_changeShortcut, QAccessible::Button,
                                          m_changingShortcut ? QStringLiteral("expanded")
                                                             : QStringLiteral("collapsed"));
    if (!m_recorderSlot)
        return;
    if (!m_changingShortcut) {
        if (m_recorder) {
            m_recorderSlot->removeWidget(m_recorder);
            // Deletion waits for the event loop, so a recorder handler still running can finish.
            // The pointer is cleared at once, so shortcutChanged() no longer reaches the closing
            // recorder.
            m_recorder->deleteLater();
            m_recorder = nullptr;
        }
        return;
    }
    // A new recorder is made at each opening, so it starts with the current shortcut and the taken
    // ones as they stand now.
    m_recorder = new settings::HotkeyRecorderView(recorderSetup(), m_inputs.recorderServices,
                                                  settings::HotkeyRecorderView::Style::Stacked);
    m_recorderSlot->addWidget(m_recorder);
}

// Requires m_inputs.shortcut to be set. Both callers meet this: the toggle and the subscription
// are set up only when it is. The taken and current shortcuts are read at the time of the call, so
// a changed shortcut needs a fresh setup.
settings::ShortcutRecorderSetup WelcomeProbePage::recorderSetup() const
{
    const WelcomeShortcutSetup shortcut = *m_inputs.shortcut;
    return {
        QStringLiteral("dictation.toggle"),
        QStringLiteral("Dictation shortcut"),
        QString(),
        QStringLiteral("Press Check it, then your shortcut, to make sure Ondrel hears it."),
        shortcut.taken(),
        shortcut.current(),
        [shortcut](const core::HotkeyCombination &combination) { shortcut.apply(combination); },
        shortcut.arrivalCheck,
        std::nullopt,
    };
}

void WelcomeProbePage::shortcutChanged()
{
    // The page names the shortcut in force: the one to press, and the one the
    // recorder shows and checks.
    m_inputs.labels.dictation = m_inputs.shortcut->label();
    // The instruction is rebuilt from the updated labels on the same label widget. A recorder that
    // is open gets the new setup in place and is not remade.
    design::setLabelText(m_instruction, instruction(m_inputs.step, m_inputs.surface, m_inputs.labels, m_inputs.fixedSwitcherLabel));
    if (m_recorder)
        m_recorder->model().setSetup(recorderSetup());
}

void WelcomeProbePage::pressMissing(WelcomeSetupRow row)
{
    const auto &setup = m_inputs.setup;
    if (!setup)
        return;
    // Read at the moment of the press, because the state may have moved on since the row was last
    // drawn.
    const SetupRowState state = setup->state(row);
    if (state == SetupRowState::Unavailable)
        return;
    // These states lead to the system settings instead of another request. The return applies even
    // when the row has no permission kind or no callback was given, so such a press does nothing.
    if (state == SetupRowState::Off || state == SetupRowState::Stuck) {
        if (const auto kind = permissionKind(row); kind && m_inputs.onOpenSettings)
            m_inputs.onOpenSettings(*kind);
        return;
    }
    setup->press(row);
}

void WelcomeProbePage::refresh()
{
    // Everything changes in place: the model card's progress ten times a
    // second, a missing row's state, the result line. A card or a row is made
    // or taken away only when it comes or goes.
    m_refreshPending = false;
    const int step = m_inputs.step;
    // The setup model's last look says whether the model is installed: the
    // page is redrawn at every probe tick and reads no file for it. Before
    // the first answer no card is offered, rather than one for a model that
    // may be there.
    const WelcomeSetupModel *rows = m_inputs.setup.get();
    // With a setup model, the card needs both a finished look and a model found absent: before the
    // first look this is false, afterwards it follows modelInstalled(). Without a setup model, the
    // speech-model setup is asked directly.
    const bool modelMissing = m_inputs.modelSetup
        && (rows ? rows->hasLooked() && !rows->modelInstalled() : !m_inputs.modelSetup->isInstalled());

    if (m_modelCard) {
        m_modelCard->setKeys(modelMissing ? QStringList{QStringLiteral("model")} : QStringList{});
        // Fetched again after setKeys(), which may have just made or removed the row; a pointer
        // kept from the previous refresh could be stale.
        m_modelRow = m_modelCard->row<WelcomeModelRowView>(QStringLiteral("model"));
        if (m_modelRow)
            m_modelRow->setPresentation(m_inputs.modelSetup->notInstalledPresentation());
    }

    if (step == WelcomeStep::switcherProbe && m_hint) {
        const auto &setup = m_inputs.setup;
        // True only when the setup model exists, lists the Screen Recording row and does not
        // report it as On. If the row is not listed, the hint asks for a second app instead.
        const bool lacksScreenRecording = setup
            && std::count(setup->rows().begin(), setup->rows().end(), WelcomeSetupRow::ScreenRecording) > 0
            && setup->state(WelcomeSetupRow::ScreenRecording) != SetupRowState::On;
        design::setLabelText(m_hint, lacksScreenRecording ? QStringLiteral("Turn on Screen Recording to see windows.")
                                             : QStringLiteral("Open a second app to see it work."));
    }

    refreshMissingRows();
    refreshResult(modelMissing);
}

void WelcomeProbePage::refreshMissingRows()
{
    // A row that turned on leaves; one that turned off again comes back.
    QStringList keys;
    if (const auto &setup = m_inputs.setup) {
        for (const WelcomeSetupRow row : neededRows(m_inputs.step)) {
            // A needed grant is shown only if the setup model lists its row too. For dictation
            // with Accessibility On and Microphone Off, the keys hold just the microphone's.
            if (std::count(setup->rows().begin(), setup->rows().end(), row) > 0
                && setup->state(row) != SetupRowState::On)
                keys.append(rawValue(row));
        }
    }
    m_missing->setKeys(keys);
    // Rebuilt from scratch, because setKeys() may have removed rows that the old list still points
    // to.
    m_missingRows.clear();
    for (const QString &key : keys) {
        auto *view = m_missing->row<WelcomeSetupRowView>(key);
        // Reaching this loop with a key means the setup model exists, since keys are added only
        // under the check above. Rows that stayed get their new state here without being remade.
        view->setState(m_inputs.setup->state(view->row()));
        m_missingRows.append(view);
    }
}

// Called by the keyed list when a key appears. It finds the row by comparing the key with the raw
// values of this step's needed rows, the same list the keys were made from. The Accessibility
// starting value stands if nothing matches.
QWidget *WelcomeProbePage::makeMissingRow(const QString &key)
{
    WelcomeSetupRow row = WelcomeSetupRow::Accessibility;
    for (const WelcomeSetupRow candidate : neededRows(m_inputs.step)) {
        if (rawValue(candidate) == key)
            row = candidate;
    }
    // The row's callback holds a guarded pointer, so a press that arrives after the page is gone
    // does nothing.
    const QPointer<WelcomeProbePage> self(this);
    return new WelcomeSetupRowView(
        row, m_inputs.setup ? m_inputs.setup->state(row) : SetupRowState::Idle, true,
        [self, row] {
            if (self)
                self->pressMissing(row);
        },
        std::nullopt, this);
}

void WelcomeProbePage::refreshResult(bool modelMissing)
{
    const int step = m_inputs.step;
    const bool done = m_inputs.probes->isDone(step);
    // Done wins over a missing model: a finished dictation step keeps its result text even if the
    // model is absent afterwards.
    m_resultText = done ? resultText(step)
        : step == WelcomeStep::dictationProbe && modelMissing
        ? QStringLiteral("Try it when it's ready, or skip and come back from Settings.")
        : QStringLiteral("Waiting for you");
    if (!m_result) {
        m_result = new QWidget(this);
        m_result->setObjectName(QStringLiteral("WelcomeResult"));
        auto *row = new QHBoxLayout(m_result);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // One element for assistive technologies, labelled with the line's text.
        design::DSKit::setAccessibleValue(m_result, QAccessible::StaticText, QString());
        m_resultSlot->addWidget(m_result);
    }
    // The optional starts empty and so differs from both true and false: the first call fills the
    // line. Later calls rebuild it only when done changes, so the spinner is not restarted by each
    // refresh.
    if (m_resultShowsDone != done) {
        // The spinner and the waiting text, or the check mark and the result.
        m_resultShowsDone = done;
        QLayout *row = m_result->layout();
        while (QLayoutItem *item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The cast holds because the layout was created as a QHBoxLayout when m_result was made.
        auto *layout = static_cast<QHBoxLayout *>(row);
        if (done)
            layout->addWidget(new WelcomeSymbol(QStringLiteral("checkmark.circle.fill"), 13, DSColor::success));
        else
            layout->addWidget(new WelcomeSpinner, 0, Qt::AlignVCenter);
        // Replaces the pointer to the label the loop above has just deleted, before it is read
        // below.
        m_resultLabel = done ? welcomeText(m_resultText, 13, DSWeight::medium, DSColor::text)
                             : welcomeText(m_resultText, 11, DSWeight::regular, DSColor::textSecondary);
        // The surrounding widget carries the same text as its accessible name; exposing the label
        // as well would have it read twice.
        design::DSKit::setAccessibilityHidden(m_resultLabel, true);
        layout->addWidget(m_resultLabel, 1);
    }
    // Covers a text change while done stays the same, such as "Waiting for you" giving way to the
    // line about trying it when the model is ready.
    if (design::labelSourceText(m_resultLabel) != m_resultText)
        design::setLabelText(m_resultLabel, m_resultText);
    // Compared first because refreshes are frequent and setting the name notifies assistive
    // technologies.
    if (m_result->accessibleName() != m_resultText)
        m_result->setAccessibleName(m_resultText);
}

// Empty on steps that have no hint label.
QString WelcomeProbePage::hintText() const
{
    return m_hint ? design::labelSourceText(m_hint) : QString();
}

QString WelcomeProbePage::resultLine() const
{
    return m_resultText;
}

// Asks the probe model directly, so it can already be true while resultLine() still holds the
// waiting text, until the pending refresh runs.
bool WelcomeProbePage::showsDone() const
{
    return m_inputs.probes->isDone(m_inputs.step);
}

} // namespace ferrick::welcome
