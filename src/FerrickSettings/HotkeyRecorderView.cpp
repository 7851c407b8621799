#include "FerrickSettings/HotkeyRecorderView.h"

#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DesignScope.h"

#include <QHideEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace ferrick::settings {

namespace {

constexpr double chipPadding = 8;
constexpr double chipMinWidth = 96;
constexpr double chipHeight = 24;

QAbstractButton *textButton(const QString &title, bool accent, const QString &spoken)
{
    auto *label = new SettingsLabel(title, design::DSFont::text(11, design::DSWeight::regular),
                                    design::DSInkRole::Secondary);
    label->setWordWrap(false);
    label->setAccentTint(accent);
    auto *button = new design::DSTextButton(design::DSTextButtonSize::Row, label);
    button->setAccessibleName(spoken);
    return button;
}

} // namespace

HotkeyRecorderChip::HotkeyRecorderChip(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

HotkeyRecorderChip::~HotkeyRecorderChip() = default;

void HotkeyRecorderChip::setListening(bool listening)
{
    if (m_listening == listening)
        return;
    m_listening = listening;
    updateGeometry();
    update();
}

QSize HotkeyRecorderChip::sizeHint() const
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const auto font = design::DSKit::font(
        design::DSFont::text(13, m_listening ? design::DSWeight::regular : design::DSWeight::medium), env);
    const double width = design::DSKit::textSize(font, text()).width() + 2 * chipPadding;
    return {int(std::ceil(std::max(chipMinWidth, width))), int(chipHeight)};
}

bool HotkeyRecorderChip::event(QEvent *event)
{
    if (design::DSKit::isEnvironmentChange(event)) {
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

void HotkeyRecorderChip::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor outline = m_listening ? env.accentColor(design::DSAccentRole::Tint)
                                       : design::DSInk::color(design::DSInkRole::Outline, env);
    design::DSRoundedRectangle(design::DSRadiusRole::Sm)
        .strokeBorder(outline, m_listening ? 1.5 : 1.0)
        .draw(painter, area, env.styleTokens());
    const auto font = design::DSKit::font(
        design::DSFont::text(13, m_listening ? design::DSWeight::regular : design::DSWeight::medium), env);
    design::DSKit::drawText(painter, QRectF(rect()).adjusted(chipPadding, 0, -chipPadding, 0), font, text(),
                            design::DSInk::color(design::DSInkRole::Text, env), Qt::AlignCenter);
}

HotkeyRecorderView::HotkeyRecorderView(ShortcutRecorderSetup spec, HotkeyRecorderServices services, Style style,
                                       std::optional<QString> rowLabel, QWidget *parent)
    : QWidget(parent)
    , m_model(std::make_unique<HotkeyRecorderModel>(std::move(spec), services))
    , m_style(style)
    , m_rowLabel(rowLabel.value_or(m_model->setup().title))
    , m_layout(new QVBoxLayout(this))
    , m_chip(new HotkeyRecorderChip)
    , m_check(textButton(QStringLiteral("Check it"), true, QString()))
    , m_reset(textButton(QStringLiteral("Reset"), false, QString()))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    connect(m_chip, &QAbstractButton::clicked, this, [this] { m_model->startListening(); });
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_model->beginCheck(); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_model->resetToDefault(); });
    m_modelSubscription = m_model->observe([this] {
        // The model may change from inside a click on a control this rebuilds.
        if (m_refreshPending)
            return;
        m_refreshPending = true;
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    refresh();
}

HotkeyRecorderView::~HotkeyRecorderView()
{
    m_modelSubscription.reset();
    // The controls go with the body below; the model stops listening as it ends.
    m_model.reset();
}

void HotkeyRecorderView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                return;
            m_model->stopListening();
            m_model->cancelCheck();
        },
        Qt::QueuedConnection);
}

QString HotkeyRecorderView::statusText() const
{
    return m_model->status().text;
}

void HotkeyRecorderView::refresh()
{
    m_refreshPending = false;
    const HotkeyRecorderModel &model = *m_model;
    m_chip->setText(model.chipText());
    m_chip->setListening(model.isListening());
    m_chip->setAccessibleName(model.chipSpokenLabel());
    m_check->setAccessibleName(model.checkSpokenLabel());
    m_reset->setAccessibleName(model.resetSpokenLabel());
    const HotkeyRecorderModel::Status status = model.status();

    // The controls outlive each rebuild of the body around them.
    for (QWidget *control : {static_cast<QWidget *>(m_chip), static_cast<QWidget *>(m_check),
                             static_cast<QWidget *>(m_reset)})
        control->setParent(this);
    delete m_body;
    m_suggestionButtons.clear();
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *controls = new QWidget;
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    std::vector<QWidget *> order;
    if (m_style == Style::Row)
        order = {m_reset, m_check, m_chip};
    else
        order = {m_chip, m_check, m_reset};
    for (QWidget *control : order) {
        row->addWidget(control);
        const bool shown = control == m_chip || (control == m_check ? model.showsCheck() : model.showsReset());
        control->setVisible(shown);
    }

    m_status = new SettingsLabel(status.text, design::DSFont::text(11, design::DSWeight::regular),
                                 status.isError ? design::DSInkRole::Danger : design::DSInkRole::Secondary);
    if (m_style == Style::Row) {
        design::DSSettingsRow::Options options;
        if (!status.text.isEmpty()) {
            options.caption = status.text;
            options.captionIsError = status.isError;
        }
        column->addWidget(new design::DSSettingsRow(m_rowLabel, options, controls));
        m_status->hide();
        m_status->setParent(m_body);
    } else {
        column->addWidget(new SettingsLabel(m_model->setup().title, design::DSFont::text(13, design::DSWeight::medium),
                                            design::DSInkRole::Text));
        row->addStretch(1);
        column->addWidget(controls);
        column->addWidget(m_status);
    }

    const QList<core::HotkeyCombination> suggestions = model.suggestions();
    if (!suggestions.isEmpty()) {
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, m_style == Style::Row ? 8 : 0);
        layout->setSpacing(6);
        layout->addWidget(new SettingsLabel(QStringLiteral("Try"), design::DSFont::text(11, design::DSWeight::regular),
                                            design::DSInkRole::Secondary));
        for (const core::HotkeyCombination &suggestion : suggestions) {
            auto *label = new SettingsLabel(suggestion.displayString(),
                                            design::DSFont::text(11, design::DSWeight::medium),
                                            design::DSInkRole::Text);
            label->setWordWrap(false);
            label->setAccentTint(true);
            auto *button = new design::DSTextButton(design::DSTextButtonSize::Row, label);
            button->setAccessibleName(HotkeyRecorderModel::suggestionSpokenLabel(suggestion));
            connect(button, &QAbstractButton::clicked, this, [this, suggestion] { m_model->choose(suggestion); });
            layout->addWidget(button);
            m_suggestionButtons.push_back(button);
        }
        layout->addStretch(1);
        line->setAccessibleName(model.suggestionsSpokenLabel());
        column->addWidget(line);
    }
    m_layout->addWidget(m_body);
}

} // namespace ferrick::settings
