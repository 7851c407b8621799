#include "FerrickSettings/DictationModelSection.h"

#include "FerrickSettings/DictationModelRows.h"
#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSInk.h"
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

namespace ferrick::settings {

namespace {

/// The round choice mark before a model: filled for the chosen model.
class ModelChoiceButton final : public QAbstractButton
{
public:
    explicit ModelChoiceButton(bool chosen)
        : m_chosen(chosen)
    {
        setFixedSize(24, 24);
        setCheckable(false);
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_chosen ? env.accentColor(design::DSAccentRole::Mark)
                                      : design::DSInk::color(design::DSInkRole::Secondary, env);
        design::DSSymbolCatalogue::paint(painter, QRectF(5.5, 5.5, 13, 13),
                                         m_chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                                         color);
    }

private:
    bool m_chosen;
};

SettingsLabel *note(const QString &text, bool isError)
{
    return new SettingsLabel(text, design::DSFont::text(11, design::DSWeight::regular),
                             isError ? design::DSInkRole::Danger : design::DSInkRole::Secondary);
}

design::DSBorderedButton *rowButton(const QString &title, const QString &spoken)
{
    auto *button = new design::DSBorderedButton(title);
    button->setAccessibleName(spoken);
    return button;
}

} // namespace

DictationModelSection::DictationModelSection(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (m_inputs.downloader)
        m_subscriptions.push_back(
            m_inputs.downloader->stateChanged.connect([this](const stt::TranscriptionModelID &) { scheduleRebuild(); }));
    if (m_inputs.observeChoice)
        m_subscriptions.push_back(m_inputs.observeChoice([this] { scheduleRebuild(); }));
    rebuild();
}

DictationModelSection::~DictationModelSection() = default;

QStringList DictationModelSection::rowLabels() const
{
    QStringList labels;
    for (const auto &[label, row] : m_rows)
        labels.append(label);
    return labels;
}

QWidget *DictationModelSection::row(const QString &label) const
{
    for (const auto &[rowLabel, row] : m_rows) {
        if (rowLabel == label)
            return row;
    }
    return nullptr;
}

void DictationModelSection::scheduleRebuild()
{
    // Rows are rebuilt after the control that acted has returned from its signal.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

bool DictationModelSection::isInstalled(const stt::TranscriptionModelID &id) const
{
    return m_inputs.isInstalled ? m_inputs.isInstalled(id)
                                : stt::TranscriptionModelCatalog::isInstalled(m_inputs.dataDirectory, id);
}

QWidget *DictationModelSection::modelRow(const stt::TranscriptionModel &model)
{
    const bool installed = isInstalled(model.id);
    const std::optional<stt::TranscriptionModelID> chosenID =
        m_inputs.chosenModel ? m_inputs.chosenModel() : std::nullopt;
    design::DSSettingsRow::Options options;
    options.caption = DictationModelRows::caption(model);
    if (m_inputs.chosenModel && m_inputs.chooseModel) {
        auto *choice = new ModelChoiceButton(chosenID == model.id);
        choice->setAccessibleName(QStringLiteral("Use the ") + model.displayName + QStringLiteral(" model"));
        // Only a model on this computer can be chosen.
        choice->setEnabled(installed);
        connect(choice, &QAbstractButton::clicked, this, [this, id = model.id] {
            if (isInstalled(id))
                m_inputs.chooseModel(id);
            scheduleRebuild();
        });
        options.leading = choice;
    }

    const stt::ModelDownloadState state =
        m_inputs.downloader ? m_inputs.downloader->state(model.id) : stt::ModelDownloadState::idle();
    const DictationModelRows::Action action = DictationModelRows::action(model, state, installed);
    // A failure can take a few sentences: it wraps under the model's name,
    // where the page's width bounds it, and only its Retry button stays
    // beside the name.
    const bool failed = action.kind == DictationModelRows::Action::Kind::Retry;
    if (failed) {
        options.note = action.text;
        options.noteIsError = true;
    }
    QWidget *control = nullptr;
    if (action.kind != DictationModelRows::Action::Kind::None) {
        control = new QWidget;
        auto *line = new QHBoxLayout(control);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        if (!action.text.isEmpty() && !failed) {
            // A percentage or one word.
            auto *text = new SettingsLabel(action.text, design::DSFont::text(11, design::DSWeight::regular),
                                           design::DSInkRole::Secondary);
            text->setWordWrap(false);
            line->addWidget(text);
        }
        if (!action.button.isEmpty()) {
            auto *button = rowButton(action.button, action.spoken);
            stt::TranscriptionModelDownloader *downloader = m_inputs.downloader;
            connect(button, &QAbstractButton::clicked, this, [this, downloader, kind = action.kind, id = model.id] {
                if (!downloader)
                    return;
                switch (kind) {
                case DictationModelRows::Action::Kind::Cancel:
                    downloader->cancel(id);
                    break;
                case DictationModelRows::Action::Kind::Retry:
                case DictationModelRows::Action::Kind::Download:
                    downloader->download(id);
                    break;
                case DictationModelRows::Action::Kind::Remove:
                    // A removed model is no longer the chosen one.
                    if (m_inputs.chosenModel && m_inputs.chooseModel && m_inputs.chosenModel() == id)
                        m_inputs.chooseModel(std::nullopt);
                    downloader->remove(id);
                    break;
                default:
                    break;
                }
                scheduleRebuild();
            });
            line->addWidget(button);
        }
    }
    const QString label = DictationModelRows::label(model);
    auto *row = new design::DSSettingsRow(label, options, control);
    m_rows.emplace_back(label, row);
    return row;
}

void DictationModelSection::rebuild()
{
    m_rebuildPending = false;
    m_rows.clear();
    delete m_body;
    m_body = new QWidget(this);
    m_layout->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const std::optional<stt::TranscriptionModelID> chosen = m_inputs.chosenModel ? m_inputs.chosenModel() : std::nullopt;
    m_noteText.clear();
    if (m_inputs.chosenModel) {
        if (const auto status = DictationModelRows::statusNote(
                stt::TranscriptionModelCatalog::resolve(
                    m_inputs.dataDirectory, chosen, [this](const stt::TranscriptionModelID &id) { return isInstalled(id); }))) {
            m_noteText = status->text;
            column->addWidget(note(status->text, status->isError));
        }
    }
    auto *offered = new design::DSSettingsGroup;
    for (const stt::TranscriptionModel &model : stt::TranscriptionModelCatalog::offered())
        offered->addRow(modelRow(model));
    column->addWidget(offered);
    column->addWidget(note(QStringLiteral("Both are good; they trade accuracy for speed and size. They are downloaded "
                                          "once and kept on this computer; nothing you say ever leaves it."),
                           false));

    std::vector<stt::TranscriptionModel> retired;
    for (const stt::TranscriptionModel &model : stt::TranscriptionModelCatalog::retired()) {
        if (chosen == model.id || isInstalled(model.id))
            retired.push_back(model);
    }
    if (retired.empty())
        return;
    auto *block = new QWidget;
    auto *blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 4, 0, 0);
    blockColumn->setSpacing(4);
    blockColumn->addWidget(new SettingsLabel(QStringLiteral("No longer offered"),
                                             design::DSFont::text(13, design::DSWeight::medium),
                                             design::DSInkRole::Secondary));
    blockColumn->addWidget(note(QStringLiteral("These still work and you can keep using them. Each one says below why "
                                               "it is no longer on the list."),
                                false));
    auto *group = new design::DSSettingsGroup;
    for (const stt::TranscriptionModel &model : retired)
        group->addRow(modelRow(model));
    blockColumn->addWidget(group);
    column->addWidget(block);
}

} // namespace ferrick::settings
