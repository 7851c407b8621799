#include "FerrickSettings/AccentPresetSettingsSection.h"

#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StyleTile.h"
#include "FerrickDesign/ThemePalette.h"
#include "FerrickDesign/ThemeStore.h"
#include "FerrickSettings/ThemeChangeFade.h"
#include "FerrickDesign/ThemeTile.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <tuple>

namespace ferrick::settings {

namespace {

QColor rgb(std::uint32_t hex)
{
    return QColor::fromRgb((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

/// A plain button around a tile: the tile draws, the button takes the click
/// and carries the spoken name and the selected state.
class TileButton final : public QAbstractButton
{
public:
    TileButton(QWidget *tile, const QString &spoken, bool selected)
        : m_tile(tile)
    {
        tile->setParent(this);
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCheckable(true);
        setChecked(selected);
        setAccessibleName(spoken);
        setFixedSize(tile->sizeHint());
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return m_tile->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {}
    void resizeEvent(QResizeEvent *) override { m_tile->setGeometry(rect()); }
    void nextCheckState() override {} // the store decides what is selected

private:
    QWidget *m_tile;
};

/// A 20-point accent circle with a ring inside its edge.
class Swatch final : public QAbstractButton
{
public:
    Swatch(std::uint32_t hex, const QString &spoken, bool selected)
        : m_hex(hex)
    {
        setCheckable(true);
        setChecked(selected);
        setAccessibleName(spoken);
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgb(m_hex));
        painter.drawEllipse(circle);
        const bool selected = isChecked();
        const double width = selected ? 2 : 1;
        QColor ring;
        if (env.menuHouse)
            ring = selected ? palette().color(QPalette::WindowText)
                            : (env.colorScheme == design::ColorScheme::Dark ? QColor(255, 255, 255, 31)
                                                                             : QColor(0, 0, 0, 31));
        else
            ring = rgb(selected ? env.theme.text : env.theme.control);
        painter.setPen(QPen(ring, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }

private:
    std::uint32_t m_hex;
};

QWidget *tileRow(const std::vector<QAbstractButton *> &buttons, int spacing)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QAbstractButton *button : buttons)
        layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

} // namespace

std::optional<std::uint32_t> AccentPresetSettingsSection::parseHex(const QString &text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('#')))
        rest.remove(0, 1);
    if (rest.size() != 6)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : rest) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + std::uint32_t(digit);
    }
    return value;
}

QString AccentPresetSettingsSection::formatHex(std::uint32_t hex)
{
    return QStringLiteral("%1").arg(hex & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

AccentPresetSettingsSection::AccentPresetSettingsSection(design::AccentStore &store,
                                                         std::function<bool()> reducesMotion, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_reducesMotion(std::move(reducesMotion))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    const auto later = [this] { scheduleRebuild(); };
    m_subscriptions.push_back(m_store.appearance().observeAppearance(later));
    m_subscriptions.push_back(m_store.appearance().observeStyle(later));
    m_subscriptions.push_back(m_store.observeSelection(later));
    m_subscriptions.push_back(m_store.observeCustomHex(later));
    rebuild();
}

AccentPresetSettingsSection::~AccentPresetSettingsSection() = default;

void AccentPresetSettingsSection::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void AccentPresetSettingsSection::submitCustomHex()
{
    if (!m_customField)
        return;
    m_customDraft = m_customField->text();
    const std::optional<std::uint32_t> hex = parseHex(m_customDraft);
    if (!hex)
        return; // nothing is stored; the field keeps what was typed
    m_store.setCustomHex(*hex);
    m_store.setSelection(design::AccentSelection::Custom);
}

void AccentPresetSettingsSection::rebuild()
{
    m_rebuildPending = false;
    if (m_customField)
        m_customDraft = m_customField->text();
    delete m_body;
    m_styleButtons.clear();
    m_themeButtons.clear();
    m_accentButtons.clear();
    m_mode = nullptr;
    m_customField = nullptr;
    m_body = new design::DSSettingsGroup(this);
    auto *group = static_cast<design::DSSettingsGroup *>(m_body);
    design::ThemeStore &theme = m_store.appearance();
    const design::ThemeVariant variant = theme.variant();

    for (const design::StyleKey style : core::allCases<design::StyleKey>()) {
        const QString name = core::displayName(style);
        auto *button = new TileButton(new design::StyleTile(style, theme.theme(), variant, name, style == theme.style()),
                                      name + QStringLiteral(" style"), style == theme.style());
        connect(button, &QAbstractButton::clicked, this, [this, style] { m_store.appearance().setStyle(style); });
        m_styleButtons.push_back(button);
    }
    design::DSSettingsRow::Options stacked;
    stacked.stacked = true;
    group->addRow(new design::DSSettingsRow(QStringLiteral("Style"), stacked, tileRow(m_styleButtons, 2)));

    for (const design::ThemeKey key : core::allCases<design::ThemeKey>()) {
        const QString name = core::displayName(key);
        auto *button = new TileButton(new design::ThemeTile(key, variant, name, key == theme.theme()), name,
                                      key == theme.theme());
        connect(button, &QAbstractButton::clicked, this, [this, key] {
            if (key != m_store.appearance().theme())
                ThemeChangeFade::begin(this, m_reducesMotion && m_reducesMotion());
            m_store.appearance().setTheme(key);
        });
        m_themeButtons.push_back(button);
    }
    group->addRow(new design::DSSettingsRow(QStringLiteral("Theme"), stacked, tileRow(m_themeButtons, 2)));

    m_mode = new design::DSSegmented(QStringLiteral("Mode"),
                                     {{int(design::ThemeMode::Auto), QStringLiteral("Auto")},
                                      {int(design::ThemeMode::Light), QStringLiteral("Light")},
                                      {int(design::ThemeMode::Dark), QStringLiteral("Dark")}},
                                     int(theme.mode()));
    connect(m_mode, &design::DSSegmented::selectionWritten, this, [this](const QVariant &value) {
        if (design::ThemeMode(value.toInt()) != m_store.appearance().mode())
            ThemeChangeFade::begin(this, m_reducesMotion && m_reducesMotion());
        m_store.appearance().setMode(design::ThemeMode(value.toInt()));
    });
    group->addRow(new design::DSSettingsRow(QStringLiteral("Mode"), {}, m_mode));

    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const std::uint32_t customHex = m_store.customHex().value_or(defaultCustomHex);
    const std::vector<std::tuple<design::AccentSelection, std::uint32_t, QString>> swatches{
        {design::AccentSelection::Theme, theme.effectivePalette().mark, QStringLiteral("Theme")},
        {design::AccentSelection::System, env.systemAccentHex, QStringLiteral("System")},
        {design::AccentSelection::Custom, customHex, QStringLiteral("Custom color")},
    };
    for (const auto &[selection, hex, spoken] : swatches) {
        auto *swatch = new Swatch(hex, spoken, m_store.selection() == selection);
        connect(swatch, &QAbstractButton::clicked, this, [this, selection = selection] { m_store.setSelection(selection); });
        m_accentButtons.push_back(swatch);
    }
    group->addRow(new design::DSSettingsRow(QStringLiteral("Accent"), {}, tileRow(m_accentButtons, 8)));

    const bool custom = m_store.selection() == design::AccentSelection::Custom;
    if (custom) {
        // The field is filled from the store each time the row comes into view.
        if (!m_customRowShown)
            m_customDraft = m_store.customHex() ? formatHex(*m_store.customHex()) : QString();
        m_customField = new design::DSTextField(QStringLiteral("Hex, e.g. 2E8B57"), m_customDraft, false,
                                                [this] { submitCustomHex(); });
        // On the line the keyboard focuses, which is what a screen reader reads.
        m_customField->lineEdit()->setAccessibleName(QStringLiteral("Custom accent hex"));
        m_customField->setFixedWidth(120);
        group->addRow(new design::DSSettingsRow(QStringLiteral("Custom color"), {}, m_customField));
    }
    m_customRowShown = custom;
    m_layout->addWidget(m_body);
}

} // namespace ferrick::settings
