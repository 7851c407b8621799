/*
 * Lists speech models in an offered and a retired group, and lets the user download, remove and
 * choose them. Changes in the downloader or the choice, and the row buttons themselves, go through
 * scheduleRefresh() to refresh(). That works out the note and the keys of both groups, has
 * makeRow() build rows for new keys, drops the parts of rows that went and updates the rest in
 * place. m_models carries the models to makeRow() during this pass; m_parts keeps each row's
 * widgets and the action last shown, which act() carries out on a click.
 */
#include "FerrickSettings/DictationModelSection.h"

#include "FerrickSettings/DictationModelRows.h"
#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::settings {

namespace {

/// The round choice mark before a model: filled for the chosen model.
class ModelChoiceButton final : public QAbstractButton
{
public:
    ModelChoiceButton()
    {
        setFixedSize(24, 24);
        // A click does not change the mark by itself; it follows the stored choice, which
        // updateRow() passes to setChosen().
        setCheckable(false);
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override { return {24, 24}; }

    void setChosen(bool chosen)
    {
        // Refreshes come often during a download, so an unchanged mark is not repainted.
        if (chosen == m_chosen)
            return;
        m_chosen = chosen;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_chosen ? env.accentColor(design::DSAccentRole::Mark)
                                      : design::DSInk::color(design::DSInkRole::Secondary, env);
        // The 13-pixel symbol is centred in the 24-pixel button: 5.5 + 13 + 5.5 = 24.
        design::DSSymbolCatalogue::paint(painter, QRectF(5.5, 5.5, 13, 13),
                                         m_chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                                         color);
    }

private:
    bool m_chosen = false;
};

SettingsLabel *note(const QString &text, bool isError)
{
    return new SettingsLabel(text, design::DSFont::text(11, design::DSWeight::regular),
                             isError ? design::DSInkRole::Danger : design::DSInkRole::Secondary);
}

} // namespace

/// One model row's widgets, changed in place while its key stays.
struct DictationModelSection::ModelRow {
    explicit ModelRow(stt::TranscriptionModel shown)
        : model(std::move(shown))
    {
    }
    // A copy, because the map the model came from is emptied at the end of the key update.
    stt::TranscriptionModel model;
    // These pointers do not own the widgets, so an entry must not be used once its row has gone.
    design::DSSettingsRow *row = nullptr;
    // Null when the section was given no way to read or write the choice.
    ModelChoiceButton *choice = nullptr;
    /// The percentage or word before the button (a failure is the row's note).
    SettingsLabel *text = nullptr;
    // Null, like the text, in a row without a control; updateRow() checks both.
    design::DSBorderedButton *button = nullptr;
    /// What the row shows now; the button does what it shows.
    DictationModelRows::Action action;
};

DictationModelSection::DictationModelSection(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_note = note(QString(), false);
    // Hidden until updateNote() finds something to say.
    m_note->hide();
    column->addWidget(m_note);
    // Both groups share one factory, so offered and retired rows are built alike and their parts
    // land in one map.
    const auto make = [this](const QString &key) { return makeRow(key); };
    auto *offered = new design::DSSettingsGroup;
    m_offered = std::make_unique<design::DSKeyedRows>(offered, make);
    column->addWidget(offered);
    column->addWidget(note(QStringLiteral("Both are good; they trade accuracy for speed and size. They are downloaded "
                                          "once and kept on this computer; nothing you say ever leaves it."),
                           false));

    // Heading, explanation and group share this parent, so refresh() can show or hide them
    // together.
    m_retiredBlock = new QWidget;
    auto *blockColumn = new QVBoxLayout(m_retiredBlock);
    blockColumn->setContentsMargins(0, 4, 0, 0);
    blockColumn->setSpacing(4);
    blockColumn->addWidget(new SettingsLabel(QStringLiteral("No longer offered"),
                                             design::DSFont::text(13, design::DSWeight::medium),
                                             design::DSInkRole::Secondary));
    blockColumn->addWidget(note(QStringLiteral("These still work and you can keep using them. Each one says below why "
                                               "it is no longer on the list."),
                                false));
    auto *retired = new design::DSSettingsGroup;
    m_retired = std::make_unique<design::DSKeyedRows>(retired, make);
    blockColumn->addWidget(retired);
    column->addWidget(m_retiredBlock);

    // Without a downloader the states count as idle and the buttons do nothing; the list still
    // shows.
    if (m_inputs.downloader)
        m_subscriptions.push_back(
            m_inputs.downloader->stateChanged.connect([this](const stt::TranscriptionModelID &) { scheduleRefresh(); }));
    if (m_inputs.observeChoice)
        m_subscriptions.push_back(m_inputs.observeChoice([this] { scheduleRefresh(); }));
    // Comes last because it uses the note, both row groups and the retired block created above.
    refresh();
}

DictationModelSection::~DictationModelSection() = default;

DictationModelSection::ModelRow *DictationModelSection::parts(const QString &key) const
{
    const auto it = m_parts.find(key);
    // A borrowed pointer, valid until refresh() erases the entry; null for a key that has gone.
    return it == m_parts.end() ? nullptr : it->second.get();
}

QStringList DictationModelSection::rowLabels() const
{
    QStringList labels;
    for (const QStringList &keys : {m_offered->keys(), m_retired->keys()}) {
        for (const QString &key : keys) {
            if (const ModelRow *row = parts(key))
                labels.append(row->row->label());
        }
    }
    return labels;
}

QWidget *DictationModelSection::row(const QString &label) const
{
    // Searched by the visible label, since the keys also carry a counter and a suffix that callers
    // do not know.
    for (const auto &[key, row] : m_parts) {
        if (row->row->label() == label)
            return row->row;
    }
    return nullptr;
}

QString DictationModelSection::noteText() const
{
    // Tests whether the note itself was hidden, so the text is also reported before the page's
    // window is shown.
    return m_note->isHidden() ? QString() : design::labelSourceText(m_note);
}

void DictationModelSection::scheduleRefresh()
{
    // Rows change after the control that acted has returned from its signal.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct refresh() in the meantime has cleared the flag, and this call then has
            // nothing left to do.
            if (m_refreshPending)
                refresh();
        },
        Qt::QueuedConnection);
}

bool DictationModelSection::isInstalled(const stt::TranscriptionModelID &id) const
{
    // A supplied check replaces the look into the data directory. The note, the keys and the
    // buttons all ask here, so they agree with one another.
    return m_inputs.isInstalled ? m_inputs.isInstalled(id)
                                : stt::TranscriptionModelCatalog::isInstalled(m_inputs.dataDirectory, id);
}

std::optional<stt::TranscriptionModelID> DictationModelSection::chosen() const
{
    // Without a callback this reads as nothing chosen.
    return m_inputs.chosenModel ? m_inputs.chosenModel() : std::nullopt;
}

QString DictationModelSection::keyOf(const stt::TranscriptionModel &model) const
{
    // A retired model that is not on this computer has no control at all:
    // its row is another shape, made anew when the model comes or goes.
    const bool bare = !stt::TranscriptionModelCatalog::standing(model.id).isOffered() && !isInstalled(model.id);
    // For a storage key K the row key is "K@0", or "K@0-bare" without a control. After one removal
    // the counter makes it "K@1", so the rows are built anew instead of being kept. makeRow()
    // tests for the same suffix.
    return model.id.storageKey() + QLatin1Char('@') + QString::number(m_installedTick)
        + (bare ? QStringLiteral("-bare") : QString());
}

void DictationModelSection::refresh()
{
    // Cleared first, so a change reported during this pass can queue another.
    m_refreshPending = false;
    updateNote();
    QStringList offeredKeys, retiredKeys;
    for (const stt::TranscriptionModel &model : stt::TranscriptionModelCatalog::offered()) {
        offeredKeys.append(keyOf(model));
        // Stored before setKeys(), since makeRow() looks the model up by key and the lookup throws
        // when it is absent.
        m_models.insert_or_assign(offeredKeys.back(), model);
    }
    const std::optional<stt::TranscriptionModelID> chosenID = chosen();
    for (const stt::TranscriptionModel &model : stt::TranscriptionModelCatalog::retired()) {
        // A retired model is listed while it is chosen or installed. One that is chosen but
        // missing therefore still appears, as a bare row.
        if (chosenID == model.id || isInstalled(model.id)) {
            retiredKeys.append(keyOf(model));
            m_models.insert_or_assign(retiredKeys.back(), model);
        }
    }
    m_offered->setKeys(offeredKeys);
    m_retired->setKeys(retiredKeys);
    // Needed just while rows are being made; each row holds its own copy of its model.
    m_models.clear();
    m_retiredBlock->setVisible(!retiredKeys.isEmpty());
    // The widgets of rows that went.
    std::erase_if(m_parts, [&](const auto &entry) {
        return !offeredKeys.contains(entry.first) && !retiredKeys.contains(entry.first);
    });
    // Runs after the erase above, so no entry of a dropped row is touched. A row made in this pass
    // is updated a second time, with the same result.
    for (const auto &[key, row] : m_parts)
        updateRow(*row);
}

void DictationModelSection::updateNote()
{
    std::optional<DictationModelRows::Note> status;
    // Without a way to read the choice, "no model yet" could not be told from "unknown", so no
    // note is shown.
    if (m_inputs.chosenModel)
        status = DictationModelRows::statusNote(stt::TranscriptionModelCatalog::resolve(
            m_inputs.dataDirectory, chosen(), [this](const stt::TranscriptionModelID &id) { return isInstalled(id); }));
    if (status) {
        m_note->setText(status->text);
        m_note->setInk(status->isError ? design::DSInkRole::Danger : design::DSInkRole::Secondary);
    }
    // The old text may stay in the hidden label; noteText() returns an empty string for it.
    m_note->setVisible(status.has_value());
}

QWidget *DictationModelSection::makeRow(const QString &key)
{
    // Refers into the map that refresh() filled and is copied into the row's parts on the next
    // line.
    const stt::TranscriptionModel &model = m_models.at(key);
    auto parts = std::make_unique<ModelRow>(model);
    design::DSSettingsRow::Options options;
    options.caption = DictationModelRows::caption(model);
    // The mark needs both callbacks: one to show the choice and one to change it.
    if (m_inputs.chosenModel && m_inputs.chooseModel) {
        parts->choice = new ModelChoiceButton;
        parts->choice->setAccessibleName(QStringLiteral("Use the ") + model.displayName + QStringLiteral(" model"));
        connect(parts->choice, &QAbstractButton::clicked, this, [this, id = model.id] { choose(id); });
        options.leading = parts->choice;
    }
    QWidget *control = nullptr;
    // In a bare row the control, text and button stay null.
    if (!key.endsWith(QStringLiteral("-bare"))) {
        control = new QWidget;
        auto *line = new QHBoxLayout(control);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // A percentage or one word.
        parts->text = new SettingsLabel(QString(), design::DSFont::text(11, design::DSWeight::regular),
                                        design::DSInkRole::Secondary);
        parts->text->setWordWrap(false);
        parts->text->hide();
        line->addWidget(parts->text);
        parts->button = new design::DSBorderedButton(QString());
        parts->button->hide();
        // Captures the key and not the parts, so a click looks the row up again and does nothing
        // if it has gone.
        connect(parts->button, &QAbstractButton::clicked, this, [this, key] { act(key); });
        line->addWidget(parts->button);
    }
    auto *row = new design::DSSettingsRow(DictationModelRows::label(model), options, control);
    parts->row = row;
    // Filled in before the row is handed over, so it does not first appear with an empty button.
    updateRow(*parts);
    m_parts[key] = std::move(parts);
    return row;
}

void DictationModelSection::updateRow(ModelRow &row)
{
    const bool installed = isInstalled(row.model.id);
    if (row.choice) {
        // An empty choice compares unequal to any model, so no mark is filled.
        row.choice->setChosen(chosen() == row.model.id);
        // Only a model on this computer can be chosen.
        row.choice->setEnabled(installed);
    }
    const stt::ModelDownloadState state =
        m_inputs.downloader ? m_inputs.downloader->state(row.model.id) : stt::ModelDownloadState::idle();
    row.action = DictationModelRows::action(row.model, state, installed);
    // A failure can take a few sentences: it wraps under the model's name,
    // where the page's width bounds it, and only its Retry button stays
    // beside the name.
    const bool failed = row.action.kind == DictationModelRows::Action::Kind::Retry;
    row.row->setNote(failed ? std::optional(row.action.text) : std::nullopt, true);
    if (row.text) {
        // A failure message is shown as the row's note instead, so it is kept out of the label
        // beside the button.
        const bool shows = !row.action.text.isEmpty() && !failed;
        // Progress can refresh the row many times while the whole percent stays the same; the
        // label is then left alone.
        if (shows && design::labelSourceText(row.text) != row.action.text)
            row.text->setText(row.action.text);
        row.text->setVisible(shows);
    }
    if (row.button) {
        const bool shows = !row.action.button.isEmpty();
        if (shows) {
            // Compared first for the same reason, so a button that stays "Cancel" is not reset at
            // each step of the download.
            if (row.button->text() != row.action.button)
                row.button->setText(row.action.button);
            if (row.button->accessibleName() != row.action.spoken)
                row.button->setAccessibleName(row.action.spoken);
        }
        row.button->setVisible(shows);
    }
}

void DictationModelSection::act(const QString &key)
{
    stt::TranscriptionModelDownloader *downloader = m_inputs.downloader;
    const ModelRow *row = parts(key);
    if (!downloader || !row)
        return;
    // Copied, so the calls below do not depend on the row's entry.
    const stt::TranscriptionModelID id = row->model.id;
    // The button does what it shows.
    switch (row->action.kind) {
    case DictationModelRows::Action::Kind::Cancel:
        downloader->cancel(id);
        break;
    // A retry is a fresh download request for the same model.
    case DictationModelRows::Action::Kind::Retry:
    case DictationModelRows::Action::Kind::Download:
        downloader->download(id);
        break;
    case DictationModelRows::Action::Kind::Remove:
        // A removed model is no longer the chosen one.
        if (m_inputs.chosenModel && m_inputs.chooseModel && m_inputs.chosenModel() == id)
            m_inputs.chooseModel(std::nullopt);
        // The choice is given up before the removal, so the stored choice does not point at a
        // model already removed.
        downloader->remove(id);
        // Changes the keys, so the next refresh builds the rows anew.
        ++m_installedTick;
        break;
    // The other kinds show no button, so there is nothing to carry out.
    default:
        break;
    }
    // Queued, so the row is not replaced inside its button's click; reports from the downloader in
    // the same turn join this one refresh.
    scheduleRefresh();
}

void DictationModelSection::choose(const stt::TranscriptionModelID &id)
{
    // Checked again at the click, as the model may have gone since the row was last updated. The
    // callback is set, because the mark exists just when both callbacks do.
    if (isInstalled(id))
        m_inputs.chooseModel(id);
    // Queued even when nothing was chosen, so a mark that was out of date gets disabled.
    scheduleRefresh();
}

} // namespace ferrick::settings
