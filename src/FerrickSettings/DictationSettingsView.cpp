#include "FerrickSettings/DictationSettingsView.h"

#include "FerrickSettings/SettingsLabel.h"

#include "FerrickCore/EnumTraits.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSettingsSection.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/WhisperLanguageCatalog.h"

#include <QHBoxLayout>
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
    rebuild();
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
    for (const Toggle &toggle : toggles) {
        auto *row = new design::DSSettingsToggleRow(toggle.title, toggle.caption, toggle.isOn, false, false,
                                                    toggle.spoken);
        connect(row, &design::DSSettingsToggleRow::toggled, this, [this, write = toggle.write](bool on) {
            write(on);
            scheduleRebuild();
        });
        addRow(group, toggle.title, row);
    }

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
    first->setAccessibleName(firstLabel);
    second = new design::DSTextField(secondPlaceholder, secondDraft, false, [this, add] { (this->*add)(); });
    second->setAccessibleName(secondLabel);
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
        addRow(group, label, new design::DSSettingsRow(label, {}, remove));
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
        addRow(group, label, new design::DSSettingsRow(label, {}, remove));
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
    m_rows.clear();
    m_heard = m_written = m_trigger = m_replacement = nullptr;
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
    }
}

} // namespace ferrick::settings
