/*
 * Builds the dictation settings page and keeps it in step with the stored settings, the
 * microphones, the accessibility grant, the cleanup model and the history. A control that changes
 * a value writes it to the settings or the history store and asks for a queued rebuild, which
 * reads the current values back into the rows. Each group is described afresh as a list of keys
 * with a make and a show step, and a row whose key is unchanged keeps its widget. Without a
 * settings object the page holds little more than the model section.
 */
#include "FerrickSettings/DictationSettingsView.h"

#include "FerrickSettings/SettingsLabel.h"

#include "FerrickCore/EnumTraits.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSettingsSection.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickSTT/CleanupSettingsPresentation.h"
#include "FerrickSTT/DictationHistoryStore.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/WhisperLanguageCatalog.h"

#include <QClipboard>
#include <QDateTime>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>

namespace ferrick::settings {

namespace {

using Choice = SettingsChoiceLabels::MicrophoneChoice;

// Maps the stored microphone choice to the label type, so that showGeneral can compare it with the
// rows offered. inputChoice is the way back, and a kind added to one needs its counterpart in the
// other.
Choice labelChoice(const stt::DictationInputChoice &choice)
{
    switch (choice.kind) {
    case stt::DictationInputChoice::Kind::Automatic:
        return Choice::automatic();
    case stt::DictationInputChoice::Kind::SystemDefault:
        return Choice::systemDefault();
    case stt::DictationInputChoice::Kind::BuiltIn:
        return Choice::builtIn();
    case stt::DictationInputChoice::Kind::Device:
        break;
    }
    // The one kind that carries data ends up here: the uid names the device, while the other three
    // kinds are complete without it.
    return Choice::device(choice.uid);
}

// The inverse of labelChoice, used when a microphone is picked: the row's choice becomes the value
// that the settings store.
stt::DictationInputChoice inputChoice(const Choice &choice)
{
    switch (choice.kind) {
    case Choice::Kind::Automatic:
        return stt::DictationInputChoice::automatic();
    case Choice::Kind::SystemDefault:
        return stt::DictationInputChoice::systemDefault();
    case Choice::Kind::BuiltIn:
        return stt::DictationInputChoice::builtIn();
    case Choice::Kind::Device:
        break;
    }
    return stt::DictationInputChoice::device(choice.uid);
}

SettingsLabel *note(const QString &text)
{
    return new SettingsLabel(text, design::DSFont::text(11, design::DSWeight::regular), design::DSInkRole::Secondary);
}

// Several rows carry the same visible title, such as "Copy" or the remove sign, so the accessible
// name has to say which row the button acts on.
design::DSBorderedButton *rowButton(const QString &title, const QString &spoken)
{
    auto *button = new design::DSBorderedButton(title);
    button->setAccessibleName(spoken);
    return button;
}

// Stands between the two halves of a rule or snippet label: a rule that writes "colour" for
// "color" is labelled "color  →  colour". The label is also part of the row's key, so a different
// text here changes both.
const QString arrow = QStringLiteral("  \u2192  ");

/// A list entry's row: its label cut to one line, however long the entry.
design::DSSettingsRow::Options oneLine()
{
    design::DSSettingsRow::Options options;
    options.labelOnOneLine = true;
    return options;
}


/// A settings group whose rows are kept by key (see DSKeyedRows): `set`
/// names the rows shown now, each with how it is made when it comes and what
/// is set on it (new or kept) to show the current values.
class KeyedGroup final : public QWidget
{
public:
    // The key decides whether a widget is kept, so anything fixed when the row is made must be
    // part of the key or be set again in `show`. An empty label keeps the row out of the page's
    // list of labelled rows, and `show` may be left empty for a row that never changes once made.
    struct Row {
        QString key;
        QString label;
        std::function<QWidget *()> make;
        std::function<void(QWidget *)> show = {};
    };

    KeyedGroup()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *group = new design::DSSettingsGroup;
        layout->addWidget(group);
        // The rows live inside the group widget, which this widget owns through its layout. As a
        // member, the keyed list is destroyed before the base class deletes its child widgets, so
        // it goes while the group still exists.
        m_rows = std::make_unique<design::DSKeyedRows>(group);
    }

    /// Brings the rows to `rows` and appends each (label, widget) to `shown`.
    void set(const std::vector<Row> &rows, std::vector<std::pair<QString, QWidget *>> &shown)
    {
        // Works in two passes. The first hands over all keys with their make functions, so that
        // every widget exists; the second looks each one up and sets its current values. A `show`
        // function may therefore rely on what its own `make` has stored, as the rows with text
        // fields do.
        std::vector<design::DSKeyedRows::Part> keyed;
        for (const Row &row : rows)
            keyed.push_back({row.key, row.make});
        m_rows->setParts(keyed);
        for (const Row &row : rows) {
            QWidget *widget = m_rows->row(row.key);
            if (row.show)
                row.show(widget);
            // The order of `rows` is kept in `shown`, and each group appends to the same list, so
            // the page's labels follow the order in which rebuild calls the groups.
            if (!row.label.isEmpty())
                shown.emplace_back(row.label, widget);
        }
    }

private:
    std::unique_ptr<design::DSKeyedRows> m_rows;
};

} // namespace

// Wires up the inputs first, then reads the state, then builds. The model callbacks must be filled
// in before the first rebuild, because build hands the model section its own copy of them and a
// later change to m_inputs.models would not reach it.
DictationSettingsView::DictationSettingsView(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (m_inputs.devices)
        m_devices = m_inputs.devices();
    if (m_inputs.settings) {
        // The choice callbacks are replaced whenever there is a settings object, even if the
        // caller supplied some, so the model section and this page share one stored choice. An
        // observer supplied by the caller is kept.
        stt::DictationSettings *settings = m_inputs.settings;
        // The model section reads and writes the chosen model here.
        m_inputs.models.chosenModel = [settings] { return settings->modelID(); };
        m_inputs.models.chooseModel = [settings](std::optional<stt::TranscriptionModelID> id) {
            settings->setModelID(std::move(id));
        };
        // The section is made once and follows a choice made elsewhere itself.
        if (!m_inputs.models.observeChoice)
            m_inputs.models.observeChoice = [settings](std::function<void()> changed) {
                return settings->observe([changed](stt::DictationSettings::Property) { changed(); });
            };
        // A change to any property asks for a rebuild, including changes this page has just
        // written. That is cheap, since requests made before the queued rebuild runs are merged
        // into one.
        m_subscriptions.push_back(settings->observe([this](stt::DictationSettings::Property) { scheduleRebuild(); }));
    }
    if (m_inputs.links.observeDevices) {
        m_subscriptions.push_back(m_inputs.links.observeDevices([this] {
            // Without a reader for the devices the known list is compared with itself, so the
            // notice ends at the next check. The same comparison stops a notice that brings no
            // real change from rebuilding the page.
            QList<SettingsChoiceLabels::InputDevice> devices = m_inputs.devices ? m_inputs.devices() : m_devices;
            if (devices == m_devices)
                return;
            m_devices = std::move(devices);
            scheduleRebuild();
        }));
    }
    if (m_inputs.links.observePermissions) {
        // A change of the known grants only says when to ask again.
        m_subscriptions.push_back(m_inputs.links.observePermissions([this] {
            const bool trusted = readAccessibility();
            if (trusted == m_liveAX)
                return;
            // The new state is stored before the rebuild is queued, because the rebuild picks the
            // key, glyph and caption of the accessibility row from m_liveAX rather than asking the
            // system again.
            m_liveAX = trusted;
            scheduleRebuild();
        }));
    }
    // The first rebuild uses these members and does not read them itself, so all three are filled
    // before it runs. The page can then show something at once, and the request for a fresh
    // cleanup state comes last because its answer arrives later and rebuilds only if it differs.
    m_liveAX = readAccessibility();
    m_cleanupAvailability = readCleanupAvailability();
    readEntries();
    rebuild();
    askCleanupAvailability();
}

DictationSettingsView::~DictationSettingsView() = default;

// The labels come in the order general, dictionary, snippets, history. The two lines for adding a
// pair have no label and are absent, as is the whole history group while it is hidden.
QStringList DictationSettingsView::rowLabels() const
{
    QStringList labels;
    for (const auto &[label, row] : m_rows)
        labels.append(label);
    return labels;
}

// Labels need not be unique: two history entries can show the same line, and the first row in page
// order is then returned. The pointer is good only until a rebuild removes that row.
QWidget *DictationSettingsView::row(const QString &label) const
{
    for (const auto &[rowLabel, row] : m_rows) {
        if (rowLabel == label)
            return row;
    }
    return nullptr;
}

// Used both for the options offered and for the stored value, so a number of days that is not
// among the options still reads properly: 0 gives "Forever" and 45 gives "45 days".
QString DictationSettingsView::retentionLabel(qint64 days)
{
    // Below one day there is no age limit: the history store keeps everything.
    if (days < 1)
        return QStringLiteral("Forever");
    return QString::number(days) + QStringLiteral(" days");
}

// A spontaneous show event comes from the window system, for example when a minimised window is
// restored. Only a show made by the application itself, such as switching to this page, reads the
// outside state again.
void DictationSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        refreshOnScreen();
}

// With no source for the answer the model counts as not ready, so the cleanup row is presented for
// a model that cannot be used instead of promising something unknown.
stt::CleanupAvailability DictationSettingsView::readCleanupAvailability() const
{
    return m_inputs.links.cleanupAvailability
        ? m_inputs.links.cleanupAvailability()
        : stt::CleanupAvailability::unavailable(stt::CleanupUnavailableReason::ModelNotReady);
}

void DictationSettingsView::askCleanupAvailability()
{
    if (!m_inputs.links.refreshCleanupAvailability)
        return;
    // The answer comes on the model's thread; the page is read and rebuilt
    // on its own, if it is still there.
    m_inputs.links.refreshCleanupAvailability([view = QPointer<DictationSettingsView>(this)] {
        // The queued call is posted to the application object, which outlives the page, and not to
        // the page, which may be gone by the time the answer comes. The callback only passes the
        // guarded pointer along; it is tested inside the queued call, on the thread where widgets
        // are deleted, so the page cannot vanish between the test and its use.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [view] {
                if (!view)
                    return;
                const stt::CleanupAvailability now = view->readCleanupAvailability();
                // An unchanged answer ends here. Each time the page is shown it asks again, and
                // without this test each answer would rebuild the rows for nothing.
                if (now == view->m_cleanupAvailability)
                    return;
                view->m_cleanupAvailability = now;
                view->scheduleRebuild();
            },
            Qt::QueuedConnection);
    });
}

// Catches up with whatever changed while the page was not on screen. The cleanup model is asked
// first and answers on its own later; devices, history and the accessibility grant are read here
// and compared, and a single rebuild covers all three.
void DictationSettingsView::refreshOnScreen()
{
    askCleanupAvailability();
    if (m_inputs.links.refreshDevices)
        m_inputs.links.refreshDevices();
    QList<SettingsChoiceLabels::InputDevice> devices = m_inputs.devices ? m_inputs.devices() : m_devices;
    // The old entries are moved aside because readEntries writes straight into m_entries. The
    // comparison below then has both lists, and m_entries already holds the new one, which is why
    // only the devices and the grant are stored after it.
    std::vector<stt::DictationEntry> entries = std::move(m_entries);
    readEntries();
    const bool trusted = readAccessibility();
    if (devices == m_devices && entries == m_entries && trusted == m_liveAX)
        return;
    m_devices = std::move(devices);
    m_liveAX = trusted;
    scheduleRebuild();
}

bool DictationSettingsView::readAccessibility() const
{
    // The first half tests whether a reader was supplied at all, since calling an empty
    // std::function throws. Without a reader the grant counts as missing.
    return m_inputs.links.isAccessibilityTrusted && m_inputs.links.isAccessibilityTrusted();
}

// Fills m_entries but does not touch the rows, so callers ask for a rebuild themselves. The store
// is fetched anew each time and may be null, which leaves the list empty.
void DictationSettingsView::readEntries()
{
    m_entries.clear();
    stt::DictationHistoryStore *store = m_inputs.links.history ? m_inputs.links.history() : nullptr;
    if (!store)
        return;
    try {
        m_entries = store->recent();
    } catch (const std::exception &) {
        // An unreadable history lists nothing; the settings still work.
        m_entries.clear();
    }
}

// Turning the history off also erases what was kept, as the row's caption says. The setting is
// written first, so that the rebuild queued by eraseHistory already finds the history switched off
// and leaves out the retention and entry rows.
void DictationSettingsView::setKeepsHistory(bool on)
{
    if (!m_inputs.settings)
        return;
    m_inputs.settings->setKeepsHistory(on);
    if (!on) {
        eraseHistory();
        return;
    }
    // Entries may already be in the store when the history is switched on, so they are read before
    // the rows are built.
    readEntries();
    scheduleRebuild();
}

// Stores the new limit and then applies it at once to what is already kept. The setting has to be
// written before the sweep, which takes the limit from the settings; in the other order the sweep
// would still use the old one.
void DictationSettingsView::changeRetention(qint64 days)
{
    if (!m_inputs.settings)
        return;
    m_inputs.settings->setHistoryRetentionDays(days);
    // The store reads the retention from the settings and takes anything below
    // one day as no age limit, so an odd value never empties the history.
    if (stt::DictationHistoryStore *store = m_inputs.links.history ? m_inputs.links.history() : nullptr) {
        // The sweep takes the time in seconds as a floating-point number: 1500 milliseconds become
        // 1.5. The clock can be supplied from outside and must then use the same unit.
        const double now = m_inputs.links.now ? m_inputs.links.now()
                                              : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        if (m_inputs.links.mainQueue) {
            // The sweep waits on the history's own queue (another program may
            // hold the file); the list is read again once it has run.
            QPointer<DictationSettingsView> self(this);
            // The callback ignores the failure text on purpose of its task: whether or not the
            // sweep worked, the list is read again and shows what the store really holds. The
            // guarded pointer covers a page closed while the sweep was waiting.
            store->sweepInBackground(now, *m_inputs.links.mainQueue, [self](const std::optional<QString> &) {
                if (!self)
                    return;
                self->readEntries();
                self->scheduleRebuild();
            });
            return;
        }
        // Without a main queue the sweep runs right here and blocks until it is done. A failure is
        // dropped, because the new limit is already stored and the list below is read again in
        // either case.
        try {
            store->sweep(now);
        } catch (const std::exception &) {
        }
    }
    readEntries();
    scheduleRebuild();
}

// Empties the list on the page at once and lets the store follow. On success nothing needs to be
// read again; on failure the entries are read back and return to the page. Both the Erase button
// and switching the history off come through here.
void DictationSettingsView::eraseHistory()
{
    m_entries.clear();
    if (stt::DictationHistoryStore *store = m_inputs.links.history ? m_inputs.links.history() : nullptr) {
        if (m_inputs.links.mainQueue) {
            // The erase waits on the history's own queue, never here.
            QPointer<DictationSettingsView> self(this);
            // The callback acts only on a failure, since the rebuild queued at the end of this
            // method has already been asked for with an empty list. The guarded pointer is tested
            // first because the page may be closed before the queue gets to the erase.
            store->clearInBackground(*m_inputs.links.mainQueue, [self](const std::optional<QString> &failure) {
                if (!self || !failure)
                    return;
                // What could not be erased is still listed, so nothing looks gone that is not.
                self->readEntries();
                self->scheduleRebuild();
            });
        } else {
            try {
                store->clear();
            } catch (const std::exception &) {
                // No rebuild is asked for here, as the one at the end of the method covers this
                // path too and will show the entries just read back.
                readEntries();
            }
        }
    }
    scheduleRebuild();
}

// Rebuilds directly instead of queuing, so the group is hidden or shown by the time this returns.
// An unchanged value does nothing.
void DictationSettingsView::setHidesHistory(bool hides)
{
    if (m_inputs.hidesHistory == hides)
        return;
    m_inputs.hidesHistory = hides;
    rebuild();
}

// Every change that should reach the rows asks here. One press often asks twice, once through the
// settings observer and once from the control's own handler; the flag turns that into a single
// rebuild.
void DictationSettingsView::scheduleRebuild()
{
    // Rows are rebuilt after the control that wrote has returned from its signal.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // The queued call is tied to this widget, so Qt drops it if the page is destroyed before the
    // event loop gets to it.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

// Reached from the Add button and from the second text field. A pair that cannot form a rule
// changes nothing, and what was typed stays in the fields for correction.
void DictationSettingsView::addRule()
{
    if (!m_inputs.settings)
        return;
    const auto rule = stt::DictationReplacement::create(m_newHeard, m_newWritten);
    if (!rule)
        return;
    m_inputs.settings->editDictionary([&rule](stt::DictationDictionary &dictionary) { dictionary.add(*rule); });
    // The drafts are cleared here and not the fields themselves: the rebuild finds that fields and
    // drafts differ and empties the fields then.
    m_newHeard.clear();
    m_newWritten.clear();
    scheduleRebuild();
}

// Follows the same steps as addRule with the snippet drafts: an unusable pair leaves them alone,
// and an added one clears them for the next rebuild to show.
void DictationSettingsView::addSnippet()
{
    if (!m_inputs.settings)
        return;
    const auto snippet = stt::DictationSnippet::create(m_newTrigger, m_newReplacement);
    if (!snippet)
        return;
    m_inputs.settings->editSnippets([&snippet](stt::DictationSnippets &snippets) { snippets.add(*snippet); });
    m_newTrigger.clear();
    m_newReplacement.clear();
    scheduleRebuild();
}

// Lists the general rows in page order and hands them to the group in one go at the end. It needs
// a settings object, which rebuild checks before calling. The make functions run only for new
// keys, so whatever can change under a constant key is set in the show functions.
void DictationSettingsView::showGeneral()
{
    stt::DictationSettings &settings = *m_inputs.settings;
    stt::DictationSettings *s = &settings;
    std::vector<KeyedGroup::Row> rows;

    rows.push_back({triggerTitle, triggerTitle,
                    [this, s]() -> QWidget * {
                        // The modes travel through the choice control as integers, so the options,
                        // the selection and the cast back in the handler must all use the same int
                        // conversion.
                        std::vector<std::pair<QVariant, QString>> options;
                        for (const stt::DictationTriggerMode mode : core::allCases<stt::DictationTriggerMode>())
                            options.emplace_back(int(mode), stt::spokenName(mode));
                        auto *choice = new design::DSSettingsChoice(triggerTitle, stt::spokenName(s->triggerMode()),
                                                                    options, int(s->triggerMode()));
                        connect(choice, &design::DSSettingsChoice::selectionChosen, this, [this](const QVariant &value) {
                            m_inputs.settings->setTriggerMode(stt::DictationTriggerMode(value.toInt()));
                            if (m_inputs.onTriggerModeChanged)
                                m_inputs.onTriggerModeChanged();
                            scheduleRebuild();
                        });
                        return new design::DSSettingsRow(triggerTitle, {}, choice);
                    },
                    [s](QWidget *widget) {
                        // The casts are unchecked and depend on the make function above having
                        // returned a DSSettingsRow with a DSSettingsChoice as its control.
                        // Changing what is made there means changing these lines too.
                        auto *row = static_cast<design::DSSettingsRow *>(widget);
                        row->setCaption(stt::hint(s->triggerMode()));
                        static_cast<design::DSSettingsChoice *>(row->control())
                            ->setSelection(int(s->triggerMode()), stt::spokenName(s->triggerMode()));
                    }});
    // The grant shows "Granted" or its button: the row is made anew when the
    // grant comes or goes.
    if (m_liveAX)
        m_grant = nullptr;
    rows.push_back({m_liveAX ? QStringLiteral("accessibility.granted") : QStringLiteral("accessibility.missing"),
                    accessibilityTitle, [this] { return accessibilityRow(); }});

    // Describes an on/off row by its texts and two functions, so that rows differing only in these
    // share the code in addToggles. `isOn` reads the setting at the moment it is called, which
    // lets a kept row show a value changed elsewhere.
    struct Toggle {
        QString title;
        QString caption;
        std::optional<QString> spoken;
        std::function<bool()> isOn;
        std::function<void(bool)> write;
    };
    const std::vector<Toggle> toggles{
        {QStringLiteral("Play a tone when recording starts and stops"),
         QStringLiteral("Two short system sounds, so you know the microphone opened and closed without looking at the "
                        "notch."),
         std::nullopt, [s] { return s->playsSounds(); }, [s](bool on) { s->setPlaysSounds(on); }},
        {QStringLiteral("Pause music while recording"),
         QStringLiteral("Whatever is playing pauses when recording starts and resumes when it stops. Music you paused "
                        "yourself is left alone."),
         std::nullopt, [s] { return s->pausesMedia(); }, [s](bool on) { s->setPausesMedia(on); }},
        {QStringLiteral("Remove filler words (um, uh\u2026)"),
         QStringLiteral("Strips \"um\", \"uh\" and a short list of other fillers before the text lands \u2014 no model, "
                        "just a word list."),
         QStringLiteral("Remove filler words"), [s] { return s->removesFillerWords(); },
         [s](bool on) { s->setRemovesFillerWords(on); }},
    };
    // A separate list because these rows come after the cleanup row. Two of them edit single
    // fields of the delivery settings in place, so switching one leaves the other as it is.
    const std::vector<Toggle> outputToggles{
        {QStringLiteral("Type it where I am"),
         QStringLiteral("Off, or when nothing there takes text, it waits on the clipboard, ready to paste."),
         QStringLiteral("Type dictated text where I am"), [s] { return s->delivery().pastesAtCursor; },
         [s](bool on) { s->editDelivery([on](stt::DictationDelivery &d) { d.pastesAtCursor = on; }); }},
        {QStringLiteral("Press Return after typing it"),
         QStringLiteral("Sends Return right after the text lands, as if you had pressed it yourself."),
         QStringLiteral("Press Return after typing dictated text"), [s] { return s->pressesReturnAfterPaste(); },
         [s](bool on) { s->setPressesReturnAfterPaste(on); }},
        {QStringLiteral("Keep it in clipboard history"),
         QStringLiteral("Dictations become rows in the Clipboard tab, findable after the fact."),
         QStringLiteral("Keep dictated text in clipboard history"), [s] { return s->delivery().keepsInClipboard; },
         [s](bool on) { s->editDelivery([on](stt::DictationDelivery &d) { d.keepsInClipboard = on; }); }},
    };
    // Appends to `rows` by reference and is called only within this method. The title doubles as
    // key and label, so no two toggles in the group may share one.
    const auto addToggles = [this, &rows](const std::vector<Toggle> &list) {
        for (const Toggle &toggle : list) {
            rows.push_back({toggle.title, toggle.title,
                            [this, toggle]() -> QWidget * {
                                auto *row = new design::DSSettingsToggleRow(toggle.title, toggle.caption,
                                                                            toggle.isOn(), false, false, toggle.spoken);
                                // The write function is copied into the connection, because the
                                // list of toggles is local to this method while the row and its
                                // signal live on after it.
                                connect(row, &design::DSSettingsToggleRow::toggled, this,
                                        [this, write = toggle.write](bool on) {
                                            write(on);
                                            scheduleRebuild();
                                        });
                                return row;
                            },
                            [isOn = toggle.isOn](QWidget *row) {
                                static_cast<design::DSSettingsToggleRow *>(row)->setOn(isOn());
                            }});
        }
    };
    addToggles(toggles);
    // Shown off and disabled, with the reason, while the model cannot be used;
    // the stored choice is kept for when it can.
    const auto cleanup = stt::CleanupSettingsPresentation::make(m_cleanupAvailability, settings.cleanupEnabled());
    // The key stays the same whether or not the model can be used, so the row is kept when that
    // changes. Caption, switch and disabled state are therefore all set again in the show function
    // from this rebuild's presentation.
    rows.push_back({cleanupTitle, cleanupTitle,
                    [this, cleanup]() -> QWidget * {
                        auto *row = new design::DSSettingsToggleRow(
                            cleanupTitle, cleanup.caption, cleanup.showsOn, cleanup.isDisabled, false,
                            QStringLiteral("Clean up dictation with a local language model"));
                        connect(row, &design::DSSettingsToggleRow::toggled, this, [this](bool on) {
                            m_inputs.settings->setCleanupEnabled(on);
                            scheduleRebuild();
                        });
                        return row;
                    },
                    [cleanup](QWidget *widget) {
                        auto *row = static_cast<design::DSSettingsToggleRow *>(widget);
                        row->setOn(cleanup.showsOn);
                        row->setCaption(cleanup.caption);
                        row->setDisabled(cleanup.isDisabled);
                    }});
    addToggles(outputToggles);

    {
        // The list of microphones is the row's: a device that comes or goes
        // makes it anew; a choice only changes what it shows.
        const QList<SettingsChoiceLabels::MicrophoneRow> microphones = SettingsChoiceLabels::microphoneRows(m_devices);
        QStringList titles;
        for (const SettingsChoiceLabels::MicrophoneRow &row : microphones)
            titles << row.title;
        // The stored choice is turned into the label type so that it can be compared with the
        // choices of the rows.
        const Choice current = labelChoice(settings.inputChoice());
        // Holds the position of the first row that matches the stored choice. Validity is tested
        // and not the number, since position 0 is a proper match. If no row matches, for example
        // for a device that is unplugged and no longer listed, no option is selected, and the text
        // shown still comes from the stored choice.
        QVariant selection;
        for (qsizetype i = 0; i < microphones.size(); ++i)
            if (!selection.isValid() && microphones[i].choice == current)
                selection = int(i);
        const QString valueText = SettingsChoiceLabels::microphone(current, m_devices);
        // The titles joined by line breaks make up the key, so a title that comes, goes, changes
        // or moves gives a new row whose options and handler use the new list. This matters
        // because the handler turns a position into a choice and must use the list the options
        // were made from.
        rows.push_back({QStringLiteral("microphone:") + titles.join(QLatin1Char('\n')), microphoneTitle,
                        [this, microphones, selection, valueText]() -> QWidget * {
                            std::vector<std::pair<QVariant, QString>> options;
                            for (qsizetype i = 0; i < microphones.size(); ++i)
                                options.emplace_back(int(i), microphones[i].title);
                            auto *choice = new design::DSSettingsChoice(microphoneTitle, valueText, options, selection,
                                                                        220);
                            connect(choice, &design::DSSettingsChoice::selectionChosen, this,
                                    [this, microphones](const QVariant &value) {
                                        // A position outside the list writes nothing. The rebuild
                                        // is still asked for, so the control goes back to showing
                                        // the stored choice.
                                        const int index = value.toInt();
                                        if (index >= 0 && index < microphones.size())
                                            m_inputs.settings->setInputChoice(inputChoice(microphones[index].choice));
                                        scheduleRebuild();
                                    });
                            design::DSSettingsRow::Options rowOptions;
                            rowOptions.caption = QStringLiteral(
                                "Automatic records from this computer's own microphone while a Bluetooth headset is "
                                "the system input. System default follows whatever the system is using.");
                            return new design::DSSettingsRow(microphoneTitle, rowOptions, choice);
                        },
                        [selection, valueText](QWidget *widget) {
                            static_cast<design::DSSettingsChoice *>(static_cast<design::DSSettingsRow *>(widget)->control())
                                ->setSelection(selection, valueText);
                        }});
    }

    {
        // With no model chosen the languages offered are those of Whisper. Because a change of
        // model is a change of the settings, it leads to a rebuild that works out the engine and
        // its languages again.
        const stt::STTEngine engine = settings.modelID() && settings.modelID()->parakeet() ? stt::STTEngine::Parakeet
                                                                                           : stt::STTEngine::Whisper;
        const std::vector<stt::WhisperLanguage> languages = stt::availableLanguages(engine);
        // An engine without languages to choose from gets a row with an explanation and no
        // control. It has its own key, so moving between such an engine and one with a list
        // replaces the row instead of casting a control that is not there.
        if (languages.empty()) {
            rows.push_back({QStringLiteral("language:none"), languageTitle, [] {
                                design::DSSettingsRow::Options rowOptions;
                                rowOptions.caption = QStringLiteral(
                                    "This model always detects the language on its own \u2014 there is nothing to pin.");
                                return new design::DSSettingsRow(languageTitle, rowOptions, nullptr);
                            }});
        } else {
            QList<SettingsChoiceLabels::Language> labels;
            QStringList codes;
            for (const stt::WhisperLanguage &language : languages) {
                labels.append({language.code, language.displayName});
                codes << language.code;
            }
            // Having no pinned language is a missing value in the settings but an empty text in
            // the control, where it matches the value of the "Auto-detect" option. The handler
            // below turns the empty text back into a missing value, and both directions must
            // agree.
            const QString code = settings.languageCode().value_or(QString());
            const QString valueText = SettingsChoiceLabels::language(settings.languageCode(), labels);
            // Another engine offers other languages: the row is made anew then.
            rows.push_back({QStringLiteral("language:") + codes.join(QLatin1Char(',')), languageTitle,
                            [this, languages, code, valueText]() -> QWidget * {
                                // "Auto-detect" is put in front of the engine's own languages. The
                                // codes also form the key: an engine offering en and de gives
                                // "language:en,de", and one that adds fr gives another key and so
                                // a new row with the longer list.
                                std::vector<std::pair<QVariant, QString>> options{
                                    {QString(), QStringLiteral("Auto-detect")}};
                                for (const stt::WhisperLanguage &language : languages)
                                    options.emplace_back(language.code, language.displayName);
                                auto *choice = new design::DSSettingsChoice(languageTitle, valueText, options, code, 160);
                                connect(choice, &design::DSSettingsChoice::selectionChosen, this,
                                        [this](const QVariant &value) {
                                            const QString picked = value.toString();
                                            m_inputs.settings->setLanguageCode(
                                                picked.isEmpty() ? std::nullopt : std::optional<QString>(picked));
                                            scheduleRebuild();
                                        });
                                design::DSSettingsRow::Options rowOptions;
                                rowOptions.caption = QStringLiteral(
                                    "Auto-detect follows the speech as it switches languages. Pinning one can help "
                                    "when you only ever dictate in it.");
                                return new design::DSSettingsRow(languageTitle, rowOptions, choice);
                            },
                            [code, valueText](QWidget *widget) {
                                static_cast<design::DSSettingsChoice *>(
                                    static_cast<design::DSSettingsRow *>(widget)->control())
                                    ->setSelection(code, valueText);
                            }});
        }
    }
    // The cast is sound because build makes this widget as a KeyedGroup whenever there is a
    // settings object, and this method runs only then.
    static_cast<KeyedGroup *>(m_general)->set(rows, m_rows);
}

// Makes the row for the current value of m_liveAX and never updates it afterwards; the two keys in
// showGeneral replace it when the grant changes. Without the grant and without a way to request
// it, the row shows just the mark and its caption.
QWidget *DictationSettingsView::accessibilityRow()
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignVCenter);
    auto *glyph = new SettingsLabel(m_liveAX ? QStringLiteral("✓") : QStringLiteral("✕"),
                                    design::DSFont::text(13, design::DSWeight::regular), design::DSInkRole::Secondary);
    glyph->setWordWrap(false);
    // The mark is hidden from screen readers, as the word "Granted", the button or the caption
    // already says the same in text.
    design::DSKit::setAccessibilityHidden(glyph, true);
    if (m_liveAX)
        glyph->setThemeColor(design::ThemeToken::Success);
    layout->addWidget(glyph);
    if (m_liveAX) {
        auto *granted = new SettingsLabel(QStringLiteral("Granted"), design::DSFont::text(11, design::DSWeight::medium),
                                          design::DSInkRole::Secondary);
        granted->setWordWrap(false);
        granted->setThemeColor(design::ThemeToken::Success);
        layout->addWidget(granted);
    } else if (m_inputs.links.requestAccessibility) {
        auto *button = new design::DSButton(grantTitle, design::DSButton::Variant::Primary,
                                            design::DSButton::Size::Compact);
        button->setAccessibleName(QStringLiteral("Grant Accessibility for dictation"));
        // The handler holds its own copy of the request function, which the branch has checked is
        // not empty. Pressing the button changes nothing on the page; the row follows once a
        // permission notice or the next showing of the page reads the grant as given.
        connect(button, &QAbstractButton::clicked, this, [request = m_inputs.links.requestAccessibility] { request(); });
        // Remembers the button for as long as its row is on the page. showGeneral clears it once
        // the grant is there, before the row with the button is taken away.
        m_grant = button;
        layout->addWidget(button);
    }
    design::DSSettingsRow::Options rowOptions;
    rowOptions.caption = m_liveAX
        ? QStringLiteral("The shortcut works in every app, and dictated text is typed where you are.")
        : QStringLiteral("The dictation shortcut works only inside Ondrel until Accessibility is granted, and "
                         "dictated text is copied instead of typed.");
    return new design::DSSettingsRow(accessibilityTitle, rowOptions, line);
}

// The rows depend on the state in steps: the switch is there unless the group is hidden, the
// retention and the entries only while the history is kept, and the Erase row only when there is
// something to erase.
void DictationSettingsView::showHistory()
{
    stt::DictationSettings *s = m_inputs.settings;
    std::vector<KeyedGroup::Row> rows;
    // Returning before the rows are set leaves the old ones in the hidden group but out of m_rows,
    // so rowLabels does not report them. When the group is shown again, the rows are brought up to
    // date below.
    if (m_inputs.hidesHistory) {
        m_history->hide();
        return;
    }
    m_history->show();
    rows.push_back({keepHistoryTitle, keepHistoryTitle,
                    [this, s]() -> QWidget * {
                        auto *row = new design::DSSettingsToggleRow(
                            keepHistoryTitle,
                            QStringLiteral("Off by default. When on, the last ")
                                + QString::number(stt::DictationSettings::historyLimit)
                                + QStringLiteral(" transcripts are kept on this computer as text. Turning it off "
                                                 "erases them."),
                            s->keepsHistory(), false);
                        connect(row, &design::DSSettingsToggleRow::toggled, this, [this](bool on) { setKeepsHistory(on); });
                        return row;
                    },
                    [s](QWidget *row) { static_cast<design::DSSettingsToggleRow *>(row)->setOn(s->keepsHistory()); }});
    if (s->keepsHistory()) {
        const qint64 current = s->historyRetentionDays();
        // Stays invalid if the stored number of days is not one of the choices. With 45 stored and
        // no such choice, the control reads "45 days" with no option selected, and the stored
        // value is left alone until the user picks another.
        QVariant selection;
        for (const qint64 days : stt::DictationSettings::retentionChoices)
            if (days == current)
                selection = days;
        rows.push_back({retentionTitle, retentionTitle,
                        [this, current, selection]() -> QWidget * {
                            std::vector<std::pair<QVariant, QString>> options;
                            for (const qint64 days : stt::DictationSettings::retentionChoices)
                                options.emplace_back(days, retentionLabel(days));
                            auto *choice =
                                new design::DSSettingsChoice(retentionTitle, retentionLabel(current), options, selection);
                            connect(choice, &design::DSSettingsChoice::selectionChosen, this,
                                    [this](const QVariant &value) {
                                        // A value that cannot be read as a number is ignored.
                                        // Otherwise it would arrive as 0, which changeRetention
                                        // would store as having no age limit.
                                        bool ok = false;
                                        const qint64 days = value.toLongLong(&ok);
                                        if (ok)
                                            changeRetention(days);
                                    });
                            return new design::DSSettingsRow(retentionTitle, {}, choice);
                        },
                        [current, selection](QWidget *widget) {
                            static_cast<design::DSSettingsChoice *>(static_cast<design::DSSettingsRow *>(widget)->control())
                                ->setSelection(selection, retentionLabel(current));
                        }});
        if (m_entries.empty()) {
            rows.push_back({emptyHistoryTitle, emptyHistoryTitle,
                            [] { return new design::DSSettingsRow(emptyHistoryTitle, {}, nullptr); }});
        } else {
            // Limits the rows made, not what is stored: older entries beyond the limit stay in the
            // history, and the Erase row clears the store as a whole and not just the rows listed.
            const std::size_t listed = std::min<std::size_t>(m_entries.size(), listedEntries);
            for (std::size_t i = 0; i < listed; ++i) {
                const stt::DictationEntry &entry = m_entries[i];
                const QString line = entry.displayLine();
                // The id alone is the key, so an entry already on the page keeps its row when
                // others come or go, and no show function is needed. Line and text are copied into
                // the functions because m_entries is replaced on each reading while the row stays.
                rows.push_back({QStringLiteral("entry:") + entry.id.toString(), line, [this, line, text = entry.text] {
                                    auto *copy = rowButton(QStringLiteral("Copy"),
                                                           QStringLiteral("Copy this dictation: ") + line);
                                    connect(copy, &QAbstractButton::clicked, this, [this, text] {
                                        // The whole text, not only the line shown.
                                        if (m_inputs.links.copyText)
                                            m_inputs.links.copyText(text);
                                        else if (QClipboard *clipboard = QGuiApplication::clipboard())
                                            clipboard->setText(text);
                                    });
                                    return new design::DSSettingsRow(line, oneLine(), copy);
                                }});
            }
            rows.push_back({eraseHistoryTitle, eraseHistoryTitle, [this] {
                                auto *erase = rowButton(QStringLiteral("Erase"),
                                                        QStringLiteral("Erase the history of dictations"));
                                erase->setDanger(true);
                                connect(erase, &QAbstractButton::clicked, this, [this] { eraseHistory(); });
                                return new design::DSSettingsRow(eraseHistoryTitle, {}, erase);
                            }});
        }
    }
    static_cast<KeyedGroup *>(m_history)->set(rows, m_rows);
}

// Makes the line with two text fields and an Add button that the dictionary and the snippets
// share. The two field pointers are handed back through the references, so that showEntryRow can
// reach the fields later. The drafts are the page's own members: they fill the fields at the start
// and take up what is typed.
QWidget *DictationSettingsView::addEntryRow(design::DSTextField *&first, const QString &firstPlaceholder,
                                            const QString &firstLabel, QString &firstDraft,
                                            design::DSTextField *&second, const QString &secondPlaceholder,
                                            const QString &secondLabel, QString &secondDraft, const QString &addLabel,
                                            bool canAdd, void (DictationSettingsView::*add)())
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(6);
    first = new design::DSTextField(firstPlaceholder, firstDraft);
    // The label goes on the line the keyboard focuses, which a screen reader reads.
    first->lineEdit()->setAccessibleName(firstLabel);
    // The second field is given the same action as the button, so a pair can be added from the
    // keyboard. An unusable pair does no harm there, as the add method checks it again.
    second = new design::DSTextField(secondPlaceholder, secondDraft, false, [this, add] { (this->*add)(); });
    second->lineEdit()->setAccessibleName(secondLabel);
    auto *addButton = rowButton(QStringLiteral("Add"), addLabel);
    // showEntryRow finds the button again by this name; changing it in one place only would leave
    // the button's state stale after a rebuild.
    addButton->setObjectName(QStringLiteral("addEntry"));
    addButton->setEnabled(canAdd);
    // The drafts are held by reference, so they must outlive the line, as the page's members do; a
    // local variable passed as a draft would dangle. The fields are copied as pointers, which is
    // why this comes after both have been made.
    const auto follow = [this, addButton, add, &firstDraft, &secondDraft, first, second](const QString &) {
        firstDraft = first->text();
        secondDraft = second->text();
        // Whether the pair can be added is worked out again as it is typed.
        const bool ok = add == &DictationSettingsView::addRule
            ? stt::DictationReplacement::create(firstDraft, secondDraft).has_value()
            : stt::DictationSnippet::create(firstDraft, secondDraft).has_value();
        addButton->setEnabled(ok);
    };
    connect(first, &design::DSTextField::textEdited, this, follow);
    connect(second, &design::DSTextField::textEdited, this, follow);
    connect(addButton, &QAbstractButton::clicked, this, [this, add] { (this->*add)(); });
    layout->addWidget(first, 1);
    auto *arrowLabel = note(QStringLiteral("\u2192"));
    arrowLabel->setWordWrap(false);
    design::DSKit::setAccessibilityHidden(arrowLabel, true);
    layout->addWidget(arrowLabel);
    layout->addWidget(second, 1);
    layout->addWidget(addButton);
    return line;
}

// Lists the switch for product names, one row for each rule and the line for a new rule, which
// stays last as rules are added.
void DictationSettingsView::showDictionary()
{
    stt::DictationSettings *s = m_inputs.settings;
    std::vector<KeyedGroup::Row> rows;
    const QString title = QStringLiteral("Correct product names (Ondrel, Vocalith)");
    rows.push_back({title, title,
                    [this, s, title]() -> QWidget * {
                        auto *row = new design::DSSettingsToggleRow(
                            title, QStringLiteral("Corrects common name mishearings on your computer; your own "
                                                  "corrections take priority."),
                            s->correctsProductNames(), false);
                        connect(row, &design::DSSettingsToggleRow::toggled, this, [this](bool on) {
                            m_inputs.settings->setCorrectsProductNames(on);
                            scheduleRebuild();
                        });
                        return row;
                    },
                    [s](QWidget *row) {
                        static_cast<design::DSSettingsToggleRow *>(row)->setOn(s->correctsProductNames());
                    }});
    for (const stt::DictationReplacement &rule : s->dictionary().replacements) {
        const QString label = rule.heard + arrow + rule.written;
        // Id and label together form the key. The label is fixed when the row is made, so a rule
        // whose text changes under the same id needs a new row, while two rules with the same text
        // stay apart by their ids.
        rows.push_back({QStringLiteral("rule:") + rule.id.toString() + label, label, [this, rule, label] {
                            auto *remove = rowButton(QStringLiteral("\u00d7"), QStringLiteral("Remove the correction ")
                                                                               + rule.heard + QStringLiteral(" to ")
                                                                               + rule.written);
                            // Only the id is kept for the handler, and the rule is looked up when
                            // the button is pressed, so the removal does not depend on its
                            // position in a list that may have changed since.
                            connect(remove, &QAbstractButton::clicked, this, [this, id = rule.id] {
                                m_inputs.settings->editDictionary(
                                    [&id](stt::DictationDictionary &dictionary) { dictionary.remove(id); });
                                scheduleRebuild();
                            });
                            return new design::DSSettingsRow(label, oneLine(), remove);
                        }});
    }
    // The empty label keeps this line out of rowLabels. Its show function reads m_heard and
    // m_written when it runs and not when it is listed here, which matters on the first rebuild:
    // the fields do not exist until the make function has run.
    rows.push_back({QStringLiteral("add"), QString(),
                    [this] {
                        return addEntryRow(m_heard, QStringLiteral("heard"), QStringLiteral("The word as it is heard"),
                                           m_newHeard, m_written, QStringLiteral("written"),
                                           QStringLiteral("The word as it should be written"), m_newWritten,
                                           QStringLiteral("Add this correction"),
                                           stt::DictationReplacement::create(m_newHeard, m_newWritten).has_value(),
                                           &DictationSettingsView::addRule);
                    },
                    [this](QWidget *line) { showEntryRow(line, m_heard, m_newHeard, m_written, m_newWritten, true); }});
    static_cast<KeyedGroup *>(m_dictionary)->set(rows, m_rows);
}

// Works like the dictionary without the switch at the top: one row for each snippet, then the line
// for a new one.
void DictationSettingsView::showSnippets()
{
    stt::DictationSettings *s = m_inputs.settings;
    std::vector<KeyedGroup::Row> rows;
    for (const stt::DictationSnippet &snippet : s->snippets().snippets) {
        const QString label = snippet.trigger + arrow + snippet.replacement;
        rows.push_back({QStringLiteral("snippet:") + snippet.id.toString() + label, label, [this, snippet, label] {
                            auto *remove = rowButton(QStringLiteral("\u00d7"),
                                                     QStringLiteral("Remove the snippet ") + snippet.trigger);
                            connect(remove, &QAbstractButton::clicked, this, [this, id = snippet.id] {
                                m_inputs.settings->editSnippets(
                                    [&id](stt::DictationSnippets &snippets) { snippets.remove(id); });
                                scheduleRebuild();
                            });
                            return new design::DSSettingsRow(label, oneLine(), remove);
                        }});
    }
    // The same key as in the dictionary does not clash, because each group keeps its own set of
    // rows and looks keys up only there.
    rows.push_back({QStringLiteral("add"), QString(),
                    [this] {
                        return addEntryRow(m_trigger, QStringLiteral("trigger"), QStringLiteral("The phrase you say"),
                                           m_newTrigger, m_replacement, QStringLiteral("text to insert"),
                                           QStringLiteral("The text written instead"), m_newReplacement,
                                           QStringLiteral("Add this snippet"),
                                           stt::DictationSnippet::create(m_newTrigger, m_newReplacement).has_value(),
                                           &DictationSettingsView::addSnippet);
                    },
                    [this](QWidget *line) {
                        showEntryRow(line, m_trigger, m_newTrigger, m_replacement, m_newReplacement, false);
                    }});
    static_cast<KeyedGroup *>(m_snippets)->set(rows, m_rows);
}

// Brings a kept line in step with the drafts. Normally both agree, since typing updates the
// drafts; they differ after a pair was added and its drafts were cleared.
void DictationSettingsView::showEntryRow(QWidget *line, design::DSTextField *first, const QString &firstDraft,
                                         design::DSTextField *second, const QString &secondDraft, bool isRule)
{
    // The fields keep what is typed; an added pair empties them.
    if (first->text() != firstDraft)
        first->setText(firstDraft);
    // The text is set only when it differs, because setting the text of a line edit moves the
    // cursor to the end and drops the selection, which would disturb someone typing while another
    // change rebuilds the page.
    if (second->text() != secondDraft)
        second->setText(secondDraft);
    // The button is checked again here because clearing the drafts makes its last state out of
    // date: after a pair is added, the button has to follow the drafts as they are now.
    if (auto *add = line->findChild<QAbstractButton *>(QStringLiteral("addEntry")))
        add->setEnabled(isRule ? stt::DictationReplacement::create(firstDraft, secondDraft).has_value()
                               : stt::DictationSnippet::create(firstDraft, secondDraft).has_value());
}

// Runs queued after a change and directly from the constructor and setHidesHistory. A direct call
// does not withdraw a queued one, which then simply sets the same values once more.
void DictationSettingsView::rebuild()
{
    // Cleared before the work starts, so a change that arrives while the rows are being set can
    // queue another rebuild instead of being swallowed.
    m_rebuildPending = false;
    // The page is made once; each change sets the current values on the same
    // rows, and a row is made or removed only when it comes or goes, so the
    // control in use keeps the keyboard focus and a screen reader's place.
    if (!m_body)
        build();
    // The groups only append, so the list is emptied first; otherwise it would grow with each
    // rebuild and keep pointers to rows that have been removed.
    m_rows.clear();
    if (m_inputs.settings) {
        showGeneral();
        showDictionary();
        showSnippets();
        showHistory();
    }
}

// Makes the fixed frame of the page: sections, notes and empty groups, which rebuild then fills.
// It runs once, guarded by m_body, and the order in which widgets are added here is the order on
// the page.
void DictationSettingsView::build()
{
    m_body = new QWidget(this);
    m_layout->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    if (m_inputs.showsSectionLabel)
        column->addWidget(new design::DSSettingsSectionHeader(QStringLiteral("Dictation")));
    if (m_inputs.settings) {
        m_general = new KeyedGroup;
        column->addWidget(m_general);
    }
    auto *models = new design::DSSettingsSection(QStringLiteral("Transcription model"));
    // The section gets a copy of the inputs with the choice callbacks the constructor filled in.
    // It is not part of the keyed rows and rebuild does not touch it again.
    m_models = new DictationModelSection(m_inputs.models);
    models->addWidget(m_models);
    column->addWidget(models);
    // Without settings the remaining groups are never made. Their pointers must not be used then,
    // which rebuild ensures by testing the same condition before it calls the methods that fill
    // them.
    if (!m_inputs.settings)
        return;
    auto *dictionary = new design::DSSettingsSection(QStringLiteral("Dictation dictionary"));
    m_dictionary = new KeyedGroup;
    dictionary->addWidget(m_dictionary);
    dictionary->addWidget(note(QStringLiteral("Names the transcriber keeps getting wrong. Whole words only, so a "
                                              "correction never fires inside a longer word.")));
    column->addWidget(dictionary);
    auto *snippets = new design::DSSettingsSection(QStringLiteral("Snippets"));
    m_snippets = new KeyedGroup;
    snippets->addWidget(m_snippets);
    snippets->addWidget(note(QStringLiteral("Say the trigger and the saved text is written instead \u2014 a link, an "
                                            "intro, a sign-off. Triggers are also hinted to the recogniser, so they "
                                            "are heard right.")));
    column->addWidget(snippets);
    // The history group goes straight into the column without a section title around it, so hiding
    // this one widget takes the whole part off the page.
    m_history = new KeyedGroup;
    column->addWidget(m_history);
}

} // namespace ferrick::settings
