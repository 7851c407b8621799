#include "FerrickWelcomeViews/WelcomeSetupPage.h"

#include "FerrickWelcomeViews/WelcomeRows.h"
#include "FerrickWelcomeViews/WelcomeWidgets.h"

#include "FerrickWelcome/WelcomeCopy.h"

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
        m_modelSubscription = m_model->changed.connect([this] { scheduleRebuild(); });
    if (m_modelSetup)
        m_downloadSubscription = m_modelSetup->observe([this] {
            if (m_model)
                m_model->modelReadinessChanged();
            scheduleRebuild();
        });
    rebuild();
}

WelcomeSetupPage::~WelcomeSetupPage() = default;

void WelcomeSetupPage::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

void WelcomeSetupPage::pressRow(WelcomeSetupRow row)
{
    if (!m_model)
        return;
    const SetupRowState state = m_model->state(row);
    switch (state) {
    case SetupRowState::Off:
    case SetupRowState::Stuck:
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

void WelcomeSetupPage::rebuild()
{
    m_rebuildPending = false;
    clearLayout(m_layout);
    if (!m_model)
        return;
    const QPointer<WelcomeSetupPage> self(this);
    const std::optional<stt::TranscriptionModel> offered
        = m_modelSetup ? std::optional(m_modelSetup->model) : WelcomeModelSetup::offeredModel();
    for (const WelcomeSetupRow row : m_model->rows()) {
        if (row == WelcomeSetupRow::SpeechModel && m_modelSetup) {
            const std::weak_ptr<WelcomeSetupModel> weak = m_model;
            auto *card = new WelcomeModelRowView(
                *m_modelSetup, m_modelSetup->presentation(),
                [weak] {
                    if (const auto model = weak.lock())
                        model->press(WelcomeSetupRow::SpeechModel);
                },
                [setup = *m_modelSetup] { setup.cancel(); }, m_body);
            m_layout->addWidget(card);
            continue;
        }
        auto *view = new WelcomeSetupRowView(
            row, m_model->state(row), false,
            [self, row] {
                if (self)
                    self->pressRow(row);
            },
            offered, m_body);
        m_layout->addWidget(view);
    }
    m_count->setText(QStringLiteral("%1 of %2 on").arg(m_model->onCount()).arg(m_model->rows().size()));
    const std::optional<QString> notOnYet = WelcomeCopy::notOnYetLine(m_model->notOnYetNames());
    m_notOnYet->setText(notOnYet.value_or(QString()));
    m_notOnYet->setVisible(notOnYet.has_value());
}

QList<WelcomeSetupRowView *> WelcomeSetupPage::rowViews() const
{
    QList<WelcomeSetupRowView *> views;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (auto *view = qobject_cast<WelcomeSetupRowView *>(m_layout->itemAt(i)->widget()))
            views.append(view);
    }
    return views;
}

WelcomeModelRowView *WelcomeSetupPage::modelRow() const
{
    for (int i = 0; i < m_layout->count(); ++i) {
        if (auto *view = qobject_cast<WelcomeModelRowView *>(m_layout->itemAt(i)->widget()))
            return view;
    }
    return nullptr;
}

QString WelcomeSetupPage::countLine() const
{
    return m_count->text();
}

QString WelcomeSetupPage::notOnYetLine() const
{
    return m_notOnYet->text();
}

} // namespace ferrick::welcome
