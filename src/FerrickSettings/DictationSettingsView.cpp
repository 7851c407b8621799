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

namespace ferrick::settings {

namespace {

using Choice = SettingsChoiceLabels::MicrophoneChoice;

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
    return Choice::device(choice.uid);
}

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

design::DSBorderedButton *rowButton(const QString &title, const QString &spoken)
{
    auto *button = new design::DSBorderedButton(title);
    button->setAccessibleName(spoken);
    return button;
}

const QString arrow = QStringLiteral("  \u2192  ");

/// A list entry's row: its label cut to one line, however long the entry.
design::DSSettingsRow::Options oneLine()
{
    design::DSSettingsRow::Options options;
    options.labelOnOneLine = true;
    return options;
}

} // namespace

DictationSettingsView::DictationSettingsView(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (m_inputs.devices)
        m_devices = m_inputs.devices();
    if (m_inputs.settings) {
        stt::DictationSettings *settings = m_inputs.settings;
        // The model section reads and writes the chosen model here.
        m_inputs.models.chosenModel = [settings] { return settings->modelID(); };
        m_inputs.models.chooseModel = [settings](std::optional<stt::TranscriptionModelID> id) {
            settings->setModelID(std::move(id));
        };
        m_subscriptions.push_back(settings->observe([this](stt::DictationSettings::Property) { scheduleRebuild(); }));
    }
    if (m_inputs.links.observeDevices) {
        m_subscriptions.push_back(m_inputs.links.observeDevices([this] {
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
            m_liveAX = trusted;
            scheduleRebuild();
        }));
    }
    m_liveAX = readAccessibility();
    m_cleanupAvailability = readCleanupAvailability();
    readEntries();
    rebuild();
    askCleanupAvailability();
}

DictationSettingsView::~DictationSettingsView() = default;

QStringList DictationSettingsView::rowLabels() const
{
    QStringList labels;
    for (const auto &[label, row] : m_rows)
        labels.append(label);
    return labels;
}

QWidget *DictationSettingsView::row(const QString &label) const
{
    for (const auto &[rowLabel, row] : m_rows) {
        if (rowLabel == label)
            return row;
    }
    return nullptr;
}

QString DictationSettingsView::retentionLabel(qint64 days)
{
    // Below one day there is no age limit: the history store keeps everything.
    if (days < 1)
        return QStringLiteral("Forever");
    return QString::number(days) + QStringLiteral(" days");
}

void DictationSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        refreshOnScreen();
}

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
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [view] {
                if (!view)
                    return;
                const stt::CleanupAvailability now = view->readCleanupAvailability();
                if (now == view->m_cleanupAvailability)
                    return;
                view->m_cleanupAvailability = now;
                view->scheduleRebuild();
            },
            Qt::QueuedConnection);
    });
}

void DictationSettingsView::refreshOnScreen()
{
    askCleanupAvailability();
    if (m_inputs.links.refreshDevices)
        m_inputs.links.refreshDevices();
    QList<SettingsChoiceLabels::InputDevice> devices = m_inputs.devices ? m_inputs.devices() : m_devices;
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
    return m_inputs.links.isAccessibilityTrusted && m_inputs.links.isAccessibilityTrusted();
}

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

void DictationSettingsView::setKeepsHistory(bool on)
{
    if (!m_inputs.settings)
        return;
    m_inputs.settings->setKeepsHistory(on);
    if (!on) {
        eraseHistory();
        return;
    }
    readEntries();
    scheduleRebuild();
}

void DictationSettingsView::changeRetention(qint64 days)
{
    if (!m_inputs.settings)
        return;
    m_inputs.settings->setHistoryRetentionDays(days);
    // The store reads the retention from the settings and takes anything below
    // one day as no age limit, so an odd value never empties the history.
    if (stt::DictationHistoryStore *store = m_inputs.links.history ? m_inputs.links.history() : nullptr) {
        const double now = m_inputs.links.now ? m_inputs.links.now()
                                              : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        if (m_inputs.links.mainQueue) {
            // The sweep waits on the history's own queue (another program may
            // hold the file); the list is read again once it has run.
            QPointer<DictationSettingsView> self(this);
            store->sweepInBackground(now, *m_inputs.links.mainQueue, [self](const std::optional<QString> &) {
                if (!self)
                    return;
                self->readEntries();
                self->scheduleRebuild();
            });
            return;
        }
        try {
            store->sweep(now);
        } catch (const std::exception &) {
        }
    }
    readEntries();
    scheduleRebuild();
}

void DictationSettingsView::eraseHistory()
{
    m_entries.clear();
    if (stt::DictationHistoryStore *store = m_inputs.links.history ? m_inputs.links.history() : nullptr) {
        if (m_inputs.links.mainQueue) {
            // The erase waits on the history's own queue, never here.
            QPointer<DictationSettingsView> self(this);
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
                readEntries();
            }
        }
    }
    scheduleRebuild();
}

void DictationSettingsView::setHidesHistory(bool hides)
{
    if (m_inputs.hidesHistory == hides)
        return;
    m_inputs.hidesHistory = hides;
    rebuild();
}

void DictationSettingsView::scheduleRebuild()
{
    // Rows are rebuilt after the control that wrote has returned from its signal.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void DictationSettingsView::addRow(QWidget *group, const QString &label, QWidget *row)
{
    m_rows.emplace_back(label, row);
    static_cast<design::DSSettingsGroup *>(group)->addRow(row);
}

void DictationSettingsView::addRule()
{
    if (!m_inputs.settings)
        return;
    const auto rule = stt::DictationReplacement::create(m_newHeard, m_newWritten);
    if (!rule)
        return;
    m_inputs.settings->editDictionary([&rule](stt::DictationDictionary &dictionary) { dictionary.add(*rule); });
    m_newHeard.clear();
    m_newWritten.clear();
    scheduleRebuild();
}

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

QWidget *DictationSettingsView::generalGroup()
{
    stt::DictationSettings &settings = *m_inputs.settings;
    auto *group = new design::DSSettingsGroup;

    {
        std::vector<std::pair<QVariant, QString>> options;
        for (const stt::DictationTriggerMode mode : core::allCases<stt::DictationTriggerMode>())
            options.emplace_back(int(mode), stt::spokenName(mode));
        auto *choice = new design::DSSettingsChoice(triggerTitle, stt::spokenName(settings.triggerMode()), options,
                                                    int(settings.triggerMode()));
        connect(choice, &design::DSSettingsChoice::selectionChosen, this, [this](const QVariant &value) {
            m_inputs.settings->setTriggerMode(stt::DictationTriggerMode(value.toInt()));
            if (m_inputs.onTriggerModeChanged)
                m_inputs.onTriggerModeChanged();
            scheduleRebuild();
        });
        design::DSSettingsRow::Options rowOptions;
        rowOptions.caption = stt::hint(settings.triggerMode());
        addRow(group, triggerTitle, new design::DSSettingsRow(triggerTitle, rowOptions, choice));
    }
    addRow(group, accessibilityTitle, accessibilityRow());

    struct Toggle {
        QString title;
        QString caption;
        std::optional<QString> spoken;
        bool isOn;
        std::function<void(bool)> write;
    };
    stt::DictationSettings *s = &settings;
    const std::vector<Toggle> toggles{
        {QStringLiteral("Play a tone when recording starts and stops"),
         QStringLiteral("Two short system sounds, so you know the microphone opened and closed without looking at the "
                        "notch."),
         std::nullopt, settings.playsSounds(), [s](bool on) { s->setPlaysSounds(on); }},
        {QStringLiteral("Pause music while recording"),
         QStringLiteral("Whatever is playing pauses when recording starts and resumes when it stops. Music you paused "
                        "yourself is left alone."),
         std::nullopt, settings.pausesMedia(), [s](bool on) { s->setPausesMedia(on); }},
        {QStringLiteral("Remove filler words (um, uh\u2026)"),
         QStringLiteral("Strips \"um\", \"uh\" and a short list of other fillers before the text lands \u2014 no model, "
                        "just a word list."),
         QStringLiteral("Remove filler words"), settings.removesFillerWords(),
         [s](bool on) { s->setRemovesFillerWords(on); }},
    };
    const std::vector<Toggle> outputToggles{
        {QStringLiteral("Type it where I am"),
         QStringLiteral("Off, or when nothing there takes text, it waits on the clipboard, ready to paste."),
         QStringLiteral("Type dictated text where I am"), settings.delivery().pastesAtCursor,
         [s](bool on) { s->editDelivery([on](stt::DictationDelivery &d) { d.pastesAtCursor = on; }); }},
        {QStringLiteral("Press Return after typing it"),
         QStringLiteral("Sends Return right after the text lands, as if you had pressed it yourself."),
         QStringLiteral("Press Return after typing dictated text"), settings.pressesReturnAfterPaste(),
         [s](bool on) { s->setPressesReturnAfterPaste(on); }},
        {QStringLiteral("Keep it in clipboard history"),
         QStringLiteral("Dictations become rows in the Clipboard tab, findable after the fact."),
         QStringLiteral("Keep dictated text in clipboard history"), settings.delivery().keepsInClipboard,
         [s](bool on) { s->editDelivery([on](stt::DictationDelivery &d) { d.keepsInClipboard = on; }); }},
    };
    const auto addToggles = [this, group](const std::vector<Toggle> &list) {
        for (const Toggle &toggle : list) {
            auto *row = new design::DSSettingsToggleRow(toggle.title, toggle.caption, toggle.isOn, false, false,
                                                        toggle.spoken);
            connect(row, &design::DSSettingsToggleRow::toggled, this, [this, write = toggle.write](bool on) {
                write(on);
                scheduleRebuild();
            });
            addRow(group, toggle.title, row);
        }
    };
    addToggles(toggles);
    {
        // Shown off and disabled, with the reason, while the model cannot be
        // used; the stored choice is kept for when it can.
        const auto presentation =
            stt::CleanupSettingsPresentation::make(m_cleanupAvailability, settings.cleanupEnabled());
        auto *row = new design::DSSettingsToggleRow(cleanupTitle, presentation.caption, presentation.showsOn,
                                                    presentation.isDisabled, false,
                                                    QStringLiteral("Clean up dictation with a local language model"));
        connect(row, &design::DSSettingsToggleRow::toggled, this, [this](bool on) {
            m_inputs.settings->setCleanupEnabled(on);
            scheduleRebuild();
        });
        addRow(group, cleanupTitle, row);
    }
    addToggles(outputToggles);

    {
        const Choice current = labelChoice(settings.inputChoice());
        std::vector<std::pair<QVariant, QString>> options;
        QVariant selection;
        const QList<SettingsChoiceLabels::MicrophoneRow> rows = SettingsChoiceLabels::microphoneRows(m_devices);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            options.emplace_back(int(i), rows[i].title);
            if (!selection.isValid() && rows[i].choice == current)
                selection = int(i);
        }
        auto *choice = new design::DSSettingsChoice(microphoneTitle, SettingsChoiceLabels::microphone(current, m_devices),
                                                    options, selection, 220);
        connect(choice, &design::DSSettingsChoice::selectionChosen, this, [this, rows](const QVariant &value) {
            const int index = value.toInt();
            if (index >= 0 && index < rows.size())
                m_inputs.settings->setInputChoice(inputChoice(rows[index].choice));
            scheduleRebuild();
        });
        design::DSSettingsRow::Options rowOptions;
        rowOptions.caption = QStringLiteral("Automatic records from this computer's own microphone while a Bluetooth "
                                            "headset is the system input. System default follows whatever the system "
                                            "is using.");
        addRow(group, microphoneTitle, new design::DSSettingsRow(microphoneTitle, rowOptions, choice));
    }

    {
        const stt::STTEngine engine = settings.modelID() && settings.modelID()->parakeet() ? stt::STTEngine::Parakeet
                                                                                           : stt::STTEngine::Whisper;
        const std::vector<stt::WhisperLanguage> languages = stt::availableLanguages(engine);
        design::DSSettingsRow::Options rowOptions;
        if (languages.empty()) {
            rowOptions.caption =
                QStringLiteral("This model always detects the language on its own \u2014 there is nothing to pin.");
            addRow(group, languageTitle, new design::DSSettingsRow(languageTitle, rowOptions, nullptr));
        } else {
            QList<SettingsChoiceLabels::Language> labels;
            std::vector<std::pair<QVariant, QString>> options{{QString(), QStringLiteral("Auto-detect")}};
            for (const stt::WhisperLanguage &language : languages) {
                labels.append({language.code, language.displayName});
                options.emplace_back(language.code, language.displayName);
            }
            const QString code = settings.languageCode().value_or(QString());
            auto *choice = new design::DSSettingsChoice(
                languageTitle, SettingsChoiceLabels::language(settings.languageCode(), labels), options, code, 160);
            connect(choice, &design::DSSettingsChoice::selectionChosen, this, [this](const QVariant &value) {
                const QString picked = value.toString();
                m_inputs.settings->setLanguageCode(picked.isEmpty() ? std::nullopt : std::optional<QString>(picked));
                scheduleRebuild();
            });
            rowOptions.caption = QStringLiteral("Auto-detect follows the speech as it switches languages. Pinning one "
                                                "can help when you only ever dictate in it.");
            addRow(group, languageTitle, new design::DSSettingsRow(languageTitle, rowOptions, choice));
        }
    }
    return group;
}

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
        connect(button, &QAbstractButton::clicked, this, [request = m_inputs.links.requestAccessibility] { request(); });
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

QWidget *DictationSettingsView::historyGroup()
{
    stt::DictationSettings &settings = *m_inputs.settings;
    auto *group = new design::DSSettingsGroup;
    {
        auto *row = new design::DSSettingsToggleRow(
            keepHistoryTitle,
            QStringLiteral("Off by default. When on, the last ") + QString::number(stt::DictationSettings::historyLimit)
                + QStringLiteral(" transcripts are kept on this computer as text. Turning it off erases them."),
            settings.keepsHistory(), false);
        connect(row, &design::DSSettingsToggleRow::toggled, this, [this](bool on) { setKeepsHistory(on); });
        addRow(group, keepHistoryTitle, row);
    }
    if (!settings.keepsHistory())
        return group;
    {
        const qint64 current = settings.historyRetentionDays();
        std::vector<std::pair<QVariant, QString>> options;
        QVariant selection;
        for (const qint64 days : stt::DictationSettings::retentionChoices) {
            options.emplace_back(days, retentionLabel(days));
            if (days == current)
                selection = days;
        }
        auto *choice = new design::DSSettingsChoice(retentionTitle, retentionLabel(current), options, selection);
        connect(choice, &design::DSSettingsChoice::selectionChosen, this, [this](const QVariant &value) {
            bool ok = false;
            const qint64 days = value.toLongLong(&ok);
            if (ok)
                changeRetention(days);
        });
        addRow(group, retentionTitle, new design::DSSettingsRow(retentionTitle, {}, choice));
    }
    if (m_entries.empty()) {
        addRow(group, emptyHistoryTitle, new design::DSSettingsRow(emptyHistoryTitle, {}, nullptr));
        return group;
    }
    const std::size_t listed = std::min<std::size_t>(m_entries.size(), listedEntries);
    for (std::size_t i = 0; i < listed; ++i) {
        const stt::DictationEntry &entry = m_entries[i];
        const QString line = entry.displayLine();
        auto *copy = rowButton(QStringLiteral("Copy"), QStringLiteral("Copy this dictation: ") + line);
        connect(copy, &QAbstractButton::clicked, this, [this, text = entry.text] {
            // The whole text, not only the line shown.
            if (m_inputs.links.copyText)
                m_inputs.links.copyText(text);
            else if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        });
        addRow(group, line, new design::DSSettingsRow(line, oneLine(), copy));
    }
    auto *erase = rowButton(QStringLiteral("Erase"), QStringLiteral("Erase the history of dictations"));
    erase->setDanger(true);
    connect(erase, &QAbstractButton::clicked, this, [this] { eraseHistory(); });
    addRow(group, eraseHistoryTitle, new design::DSSettingsRow(eraseHistoryTitle, {}, erase));
    return group;
}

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
    second = new design::DSTextField(secondPlaceholder, secondDraft, false, [this, add] { (this->*add)(); });
    second->lineEdit()->setAccessibleName(secondLabel);
    auto *addButton = rowButton(QStringLiteral("Add"), addLabel);
    addButton->setEnabled(canAdd);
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

QWidget *DictationSettingsView::dictionarySection()
{
    stt::DictationSettings &settings = *m_inputs.settings;
    auto *section = new design::DSSettingsSection(QStringLiteral("Dictation dictionary"));
    auto *group = new design::DSSettingsGroup;
    {
        const QString title = QStringLiteral("Correct product names (Ondrel, Vocalith)");
        auto *row = new design::DSSettingsToggleRow(
            title, QStringLiteral("Corrects common name mishearings on your computer; your own corrections take "
                                  "priority."),
            settings.correctsProductNames(), false);
        connect(row, &design::DSSettingsToggleRow::toggled, this, [this](bool on) {
            m_inputs.settings->setCorrectsProductNames(on);
            scheduleRebuild();
        });
        addRow(group, title, row);
    }
    for (const stt::DictationReplacement &rule : settings.dictionary().replacements) {
        const QString label = rule.heard + arrow + rule.written;
        auto *remove = rowButton(QStringLiteral("\u00d7"), QStringLiteral("Remove the correction ") + rule.heard
                                                                + QStringLiteral(" to ") + rule.written);
        connect(remove, &QAbstractButton::clicked, this, [this, id = rule.id] {
            m_inputs.settings->editDictionary([&id](stt::DictationDictionary &dictionary) { dictionary.remove(id); });
            scheduleRebuild();
        });
        addRow(group, label, new design::DSSettingsRow(label, oneLine(), remove));
    }
    group->addRow(addEntryRow(m_heard, QStringLiteral("heard"), QStringLiteral("The word as it is heard"), m_newHeard,
                              m_written, QStringLiteral("written"), QStringLiteral("The word as it should be written"),
                              m_newWritten, QStringLiteral("Add this correction"),
                              stt::DictationReplacement::create(m_newHeard, m_newWritten).has_value(),
                              &DictationSettingsView::addRule));
    section->addWidget(group);
    section->addWidget(note(QStringLiteral("Names the transcriber keeps getting wrong. Whole words only, so a "
                                           "correction never fires inside a longer word.")));
    return section;
}

QWidget *DictationSettingsView::snippetsSection()
{
    stt::DictationSettings &settings = *m_inputs.settings;
    auto *section = new design::DSSettingsSection(QStringLiteral("Snippets"));
    auto *group = new design::DSSettingsGroup;
    for (const stt::DictationSnippet &snippet : settings.snippets().snippets) {
        const QString label = snippet.trigger + arrow + snippet.replacement;
        auto *remove = rowButton(QStringLiteral("\u00d7"), QStringLiteral("Remove the snippet ") + snippet.trigger);
        connect(remove, &QAbstractButton::clicked, this, [this, id = snippet.id] {
            m_inputs.settings->editSnippets([&id](stt::DictationSnippets &snippets) { snippets.remove(id); });
            scheduleRebuild();
        });
        addRow(group, label, new design::DSSettingsRow(label, oneLine(), remove));
    }
    group->addRow(addEntryRow(m_trigger, QStringLiteral("trigger"), QStringLiteral("The phrase you say"), m_newTrigger,
                              m_replacement, QStringLiteral("text to insert"), QStringLiteral("The text written instead"),
                              m_newReplacement, QStringLiteral("Add this snippet"),
                              stt::DictationSnippet::create(m_newTrigger, m_newReplacement).has_value(),
                              &DictationSettingsView::addSnippet));
    section->addWidget(group);
    section->addWidget(note(QStringLiteral("Say the trigger and the saved text is written instead \u2014 a link, an "
                                           "intro, a sign-off. Triggers are also hinted to the recogniser, so they are "
                                           "heard right.")));
    return section;
}

void DictationSettingsView::rebuild()
{
    m_rebuildPending = false;
    // The page is made anew from the settings: the control that had the
    // keyboard (the switch just pressed, say) takes it again in the new page.
    const design::DSFocusKeeper focus(this);
    m_rows.clear();
    m_heard = m_written = m_trigger = m_replacement = nullptr;
    m_grant = nullptr;
    delete m_body;
    m_body = new QWidget(this);
    m_layout->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    if (m_inputs.showsSectionLabel)
        column->addWidget(new design::DSSettingsSectionHeader(QStringLiteral("Dictation")));
    if (m_inputs.settings)
        column->addWidget(generalGroup());
    auto *models = new design::DSSettingsSection(QStringLiteral("Transcription model"));
    m_models = new DictationModelSection(m_inputs.models);
    models->addWidget(m_models);
    column->addWidget(models);
    if (m_inputs.settings) {
        column->addWidget(dictionarySection());
        column->addWidget(snippetsSection());
        if (!m_inputs.hidesHistory)
            column->addWidget(historyGroup());
    }
    focus.restore(this);
}

} // namespace ferrick::settings
