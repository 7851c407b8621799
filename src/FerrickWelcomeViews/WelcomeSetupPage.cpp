/*
 * Builds the column of setup rows and keeps it in step with two sources, the setup model and the
 * speech model's download. A signal from either one only asks for a refresh, which runs once on a
 * later event loop turn, gives the model's row keys to the keyed rows and then puts the current
 * states into the widgets. Presses go the other way: an ordinary row calls pressRow, while the
 * download card talks to the model and the downloader directly.
 */
#include "FerrickWelcomeViews/WelcomeSetupPage.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickWelcomeViews/WelcomeRows.h"
#include "FerrickWelcomeViews/WelcomeWidgets.h"

#include "FerrickWelcome/WelcomeCopy.h"

#include "FerrickDesign/DSKeyedRows.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace ferrick::welcome {

namespace DSColor = design::DSColor;
namespace DSWeight = design::DSWeight;

WelcomeSetupPage::WelcomeSetupPage(std::shared_ptr<WelcomeSetupModel> model,
                                   std::optional<WelcomeModelSetup> modelSetup,
                                   std::function<void(permissions::PermissionKind)> onOpenSettings, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_modelSetup(std::move(modelSetup))
    , m_onOpenSettings(std::move(onOpenSettings))
{
    setObjectName(QStringLiteral("WelcomeSetupPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_heading = new WelcomeHeading(QStringLiteral("Let Ondrel work everywhere"), this);
    column->addWidget(m_heading);
    m_body = new QWidget(this);
    m_layout = new QVBoxLayout(m_body);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    column->addWidget(m_body);
    // The rows are the setup model's, named by their raw value.
    m_rows = std::make_unique<design::DSKeyedRows>(m_layout, [this](const QString &key) {
        // The model needs no null check here: keys come only from refresh(), which passes an empty
        // list when there is no model.
        for (const WelcomeSetupRow row : m_model->rows()) {
            if (rawValue(row) == key)
                return makeRow(row);
        }
        // A key the model does not list gets a blank widget, which refresh() passes over because
        // it is neither kind of row.
        return new QWidget;
    });
    auto *count = new QVBoxLayout;
    count->setSpacing(4);
    m_count = welcomeText(QString(), 11, DSWeight::medium, DSColor::text);
    m_count->setObjectName(QStringLiteral("WelcomeSetupCount"));
    m_notOnYet = welcomeText(QString(), 10, DSWeight::regular, DSColor::textSecondary);
    m_notOnYet->setObjectName(QStringLiteral("WelcomeNotOnYet"));
    count->addWidget(m_count);
    count->addWidget(m_notOnYet);
    column->addLayout(count);
    column->addStretch(1);

    if (m_model)
        m_modelSubscription = m_model->changed.connect([this] { scheduleRefresh(); });
    if (m_modelSetup)
        m_downloadSubscription = m_modelSetup->observe([this] {
            // The setup model hears of the download first, so that the refresh queued below reads
            // states that already take it into account.
            if (m_model)
                m_model->modelReadinessChanged();
            scheduleRefresh();
        });
    // The first fill is direct, so the rows and the count are there before the event loop runs
    // again.
    refresh();
}

// Defined here because the header only forward-declares DSKeyedRows, and the unique_ptr needs the
// complete type to delete it.
WelcomeSetupPage::~WelcomeSetupPage() = default;

// Folds a burst of changes into one refresh: while the flag is set, further calls return at once.
// Five signals in one turn queue one timer.
void WelcomeSetupPage::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // The page is the timer's context object, so the call is dropped if the page is destroyed
    // first. The flag is tested again because a direct refresh() in between clears it and leaves
    // nothing to do.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refresh();
    });
}

void WelcomeSetupPage::pressRow(WelcomeSetupRow row)
{
    if (!m_model)
        return;
    // The state is read at the time of the press, so the action fits the model even if the row's
    // redraw is still queued.
    const SetupRowState state = m_model->state(row);
    switch (state) {
    case SetupRowState::Off:
    case SetupRowState::Stuck:
        // A row that has no permission kind, or a page without the callback, ignores the press.
        if (const auto kind = permissionKind(row); kind && m_onOpenSettings)
            m_onOpenSettings(*kind);
        return;
    case SetupRowState::NeedsReopen:
        m_model->relaunch();
        return;
    case SetupRowState::Unavailable:
        return; // nothing here can give this system a microphone
    case SetupRowState::Idle:
    case SetupRowState::Waiting:
    case SetupRowState::On:
        m_model->press(row);
        return;
    }
}

QWidget *WelcomeSetupPage::makeRow(WelcomeSetupRow row)
{
    if (row == WelcomeSetupRow::SpeechModel && m_modelSetup) {
        // The card's callback holds the model weakly, so the card does not keep it alive and a
        // press after it is gone does nothing.
        const std::weak_ptr<WelcomeSetupModel> weak = m_model;
        return new WelcomeModelRowView(
            *m_modelSetup, m_modelSetup->presentation(m_model->modelInstalled()),
            [weak] {
                if (const auto model = weak.lock())
                    model->press(WelcomeSetupRow::SpeechModel);
            },
            [setup = *m_modelSetup] { setup.cancel(); }, m_body);
    }
    // Guards the callback against a press that arrives after the page is destroyed.
    const QPointer<WelcomeSetupPage> self(this);
    const std::optional<stt::TranscriptionModel> offered
        = m_modelSetup ? std::optional(m_modelSetup->model) : WelcomeModelSetup::offeredModel();
    return new WelcomeSetupRowView(
        row, m_model->state(row), false,
        [self, row] {
            if (self)
                self->pressRow(row);
        },
        offered, m_body);
}

void WelcomeSetupPage::refresh()
{
    // Cleared first, so a change signalled during the refresh can queue another one.
    m_refreshPending = false;
    QStringList keys;
    if (m_model) {
        for (const WelcomeSetupRow row : m_model->rows())
            keys.append(rawValue(row));
    }
    // The set of rows is settled before the loop below looks each one up by key.
    m_rows->setKeys(keys);
    if (!m_model)
        return;
    for (const WelcomeSetupRow row : m_model->rows()) {
        QWidget *entry = m_rows->row(rawValue(row));
        // m_modelSetup can be dereferenced here because makeRow creates a card only when it has a
        // value.
        if (auto *card = qobject_cast<WelcomeModelRowView *>(entry))
            card->setPresentation(m_modelSetup->presentation(m_model->modelInstalled()));
        else if (auto *view = qobject_cast<WelcomeSetupRowView *>(entry))
            view->setState(m_model->state(row));
    }
    // With three rows of which two are on, this reads "2 of 3 on".
    design::setLabelText(m_count, QStringLiteral("%1 of %2 on").arg(m_model->onCount()).arg(m_model->rows().size()));
    const std::optional<QString> notOnYet = WelcomeCopy::notOnYetLine(m_model->notOnYetNames());
    design::setLabelText(m_notOnYet, notOnYet.value_or(QString()));
    m_notOnYet->setVisible(notOnYet.has_value());
}

QList<WelcomeSetupRowView *> WelcomeSetupPage::rowViews() const
{
    QList<WelcomeSetupRowView *> views;
    for (const QString &key : m_rows->keys()) {
        // The typed lookup leaves out the download card, so this list can be shorter than the
        // model's rows.
        if (auto *view = m_rows->row<WelcomeSetupRowView>(key))
            views.append(view);
    }
    return views;
}

WelcomeModelRowView *WelcomeSetupPage::modelRow() const
{
    for (const QString &key : m_rows->keys()) {
        if (auto *card = m_rows->row<WelcomeModelRowView>(key))
            return card;
    }
    return nullptr;
}

QString WelcomeSetupPage::countLine() const
{
    return design::labelSourceText(m_count);
}

QString WelcomeSetupPage::notOnYetLine() const
{
    return design::labelSourceText(m_notOnYet);
}

} // namespace ferrick::welcome
