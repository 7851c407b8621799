/*
 * Builds the appearance page and keeps it in step with the stores. A press only writes to a store;
 * the store's observers then queue one rebuild, which reads every value back and presents it on
 * the existing controls. Rows are keyed by their titles: rebuild hands the list of titles to the
 * keyed rows, and makeRow builds the widget for a title and records its buttons in the member
 * vectors. Those vectors are matched by index with the lists rebuild walks, so both sides must
 * keep the same order.
 */
#include "FerrickSettings/AccentPresetSettingsSection.h"

#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StyleTile.h"
#include "FerrickDesign/ThemePalette.h"
#include "FerrickDesign/ThemeStore.h"
#include "FerrickSettings/ThemeChangeFade.h"
#include "FerrickSettings/TileFlowLayout.h"
#include "FerrickDesign/ThemeTile.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ferrick::settings {

namespace {

// Splits 0xRRGGBB into its channels: 0x5468FF gives 84, 104 and 255. Bits above the lowest 24 are
// dropped.
QColor rgb(std::uint32_t hex)
{
    return QColor::fromRgb((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

/// A plain button around a tile: the tile draws, the button takes the click
/// (or Space, or a screen reader's press), chooses, and carries the spoken name
/// and the selected state. It is not a check box: pressing the chosen tile
/// chooses it again, and nothing but the store decides what is selected.
class TileButton final : public QAbstractButton
{
public:
    TileButton(QWidget *tile, const QString &spoken)
        : m_tile(tile)
    {
        // A button with a selected state before anything asks for its
        // interface: one made earlier, while its tile is left out of the tree,
        // would be a plain container, announced as a panel.
        design::DSKit::setAccessibleSelected(this, false);
        // The button owns the tile from here on, and rebuild finds the tile again as a child of
        // the button.
        tile->setParent(this);
        // Mouse events pass through the tile to the button; otherwise the child on top would
        // receive the click.
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        design::DSKit::setAccessibilityHidden(tile, true);
        setAccessibleName(spoken);
        setFocusPolicy(Qt::StrongFocus);
        // The size is taken from the tile once and fixed; resizeEvent then stretches the tile over
        // the whole button.
        setFixedSize(tile->sizeHint());
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return m_tile->sizeHint(); }
    void setSelected(bool selected) { design::DSKit::setAccessibleSelected(this, selected); }

protected:
    // The tile paints itself as a child widget, so the button adds nothing but the focus ring.
    void paintEvent(QPaintEvent *) override
    {
        if (!design::DSKit::showsFocusRing(this))
            return;
        QPainter painter(this);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 12, 12);
        design::DSKit::paintFocusRing(painter, outline, design::DesignScope::environment(this));
    }
    void resizeEvent(QResizeEvent *) override { m_tile->setGeometry(rect()); }
    void focusInEvent(QFocusEvent *event) override
    {
        design::DSKit::noteFocusIn(this, event);
        QAbstractButton::focusInEvent(event);
    }

private:
    QWidget *m_tile;
};

/// A 20-point accent circle with a ring inside its edge; a button that
/// chooses its accent, selected while it is the current one.
class Swatch final : public QAbstractButton
{
public:
    explicit Swatch(const QString &spoken)
    {
        setAccessibleName(spoken);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
    }
    // Called for each swatch on every rebuild. The accessible state is written before the early
    // return, so it is set even when the colour and selection equal the initial values; the return
    // only saves a repaint.
    void present(std::uint32_t hex, bool selected)
    {
        design::DSKit::setAccessibleSelected(this, selected);
        if (hex == m_hex && selected == m_selected)
            return;
        m_hex = hex;
        m_selected = selected;
        update();
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        design::DSKit::noteFocusIn(this, event);
        QAbstractButton::focusInEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgb(m_hex));
        painter.drawEllipse(circle);
        // The selected swatch differs by a ring of 2 points instead of 1, and by the ring's colour
        // chosen below.
        const double width = m_selected ? 2 : 1;
        QColor ring;
        if (env.menuHouse)
            ring = m_selected ? palette().color(QPalette::WindowText)
                              : (env.colorScheme == design::ColorScheme::Dark ? QColor(255, 255, 255, 31)
                                                                               : QColor(0, 0, 0, 31));
        else
            ring = rgb(m_selected ? env.theme.text : env.theme.control);
        // A pen is centred on its path, so the ellipse is inset by half the width to keep the ring
        // inside the circle. At width 2 the inset is 1, and the stroke covers the outermost 2
        // points.
        painter.setPen(QPen(ring, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        if (design::DSKit::showsFocusRing(this)) {
            QPainterPath outline;
            outline.addEllipse(circle);
            // Inside the circle, over the accent it shows.
            design::DSKit::paintFocusRing(painter, outline, env, rgb(m_hex));
        }
    }

private:
    std::uint32_t m_hex = 0;
    bool m_selected = false;
};

/// The tiles or swatches of a row, `spacing` apart, wrapping where the page is narrow.
QWidget *tileRow(const std::vector<QAbstractButton *> &buttons, int spacing)
{
    auto *row = new QWidget;
    auto *layout = new TileFlowLayout(spacing, row);
    for (QAbstractButton *button : buttons)
        layout->addWidget(button);
    // The row's height depends on its width, because a narrower row wraps its buttons onto more
    // lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

// These strings are both the visible row titles and the keys that makeRow compares, so each must
// stay distinct.
const QString styleTitle = QStringLiteral("Style");
const QString themeTitle = QStringLiteral("Theme");
const QString modeTitle = QStringLiteral("Mode");
const QString accentTitle = QStringLiteral("Accent");
const QString customTitle = QStringLiteral("Custom color");

} // namespace

// Only one "#" is removed, and white space is trimmed only at the outer ends, so "##2E8B57" and "#
// 2E8B57" both fail the length test. Six digits fill 24 bits, so the value cannot overflow.
std::optional<std::uint32_t> AccentPresetSettingsSection::parseHex(const QString &text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('#')))
        rest.remove(0, 1);
    if (rest.size() != 6)
        return std::nullopt;
    std::uint32_t value = 0;
    // The ranges are compared by hand to accept ASCII digits only; digits of other scripts leave
    // digit at -1 and reject the whole text.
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
        // Each digit shifts the earlier ones up by four bits: "2E" gives 2, then 2 * 16 + 14 = 46.
        value = value * 16 + std::uint32_t(digit);
    }
    return value;
}

QString AccentPresetSettingsSection::formatHex(std::uint32_t hex)
{
    // The mask keeps the result at six digits, and zeros pad small values: 0xFF becomes "0000FF".
    // The result can be read back by parseHex.
    return QStringLiteral("%1").arg(hex & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

AccentPresetSettingsSection::AccentPresetSettingsSection(design::AccentStore &store,
                                                         std::function<bool()> reducesMotion, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_reducesMotion(std::move(reducesMotion))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *group = new design::DSSettingsGroup(this);
    layout->addWidget(group);
    // Must exist before rebuild runs, which passes its keys to it. The factory calls back into
    // this page, so makeRow can fill the member vectors.
    m_rows = std::make_unique<design::DSKeyedRows>(group, [this](const QString &title) { return makeRow(title); });
    // All four observers share one callback, because rebuild reads everything afresh and need not
    // know which value changed.
    const auto later = [this] { scheduleRebuild(); };
    m_subscriptions.push_back(m_store.appearance().observeAppearance(later));
    m_subscriptions.push_back(m_store.appearance().observeStyle(later));
    m_subscriptions.push_back(m_store.observeSelection(later));
    m_subscriptions.push_back(m_store.observeCustomHex(later));
    // Called directly rather than queued, so the rows and the controls behind the accessors exist
    // when the constructor returns.
    rebuild();
}

// Defined here, where DSKeyedRows is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
AccentPresetSettingsSection::~AccentPresetSettingsSection() = default;

// Joins several store changes into one rebuild: the first queues it and the rest return while the
// flag is set. The queued call runs from the event loop, after the click handler that wrote the
// store has finished, and Qt drops it if the page is destroyed first.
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
    const std::optional<std::uint32_t> hex = parseHex(m_customField->text());
    if (!hex)
        return; // nothing is stored; the field keeps what was typed
    // The colour is stored before the selection moves to it, so whoever reacts to the selection
    // already finds the new colour. Both writes happen before the queued rebuild, which therefore
    // sees them together.
    m_store.setCustomHex(*hex);
    m_store.setSelection(design::AccentSelection::Custom);
}

// Builds the row for one title. Buttons start unselected, and rebuild sets their real state
// straight after. A title that matches none of the tests ends up as the custom colour row, so a
// new row needs its own branch above that.
QWidget *AccentPresetSettingsSection::makeRow(const QString &title)
{
    design::ThemeStore &theme = m_store.appearance();
    design::DSSettingsRow::Options stacked;
    stacked.stacked = true;
    // Tiles stand the tile's own gap apart.
    const int tileGap = int(design::ThemeTile::gap);
    if (title == styleTitle) {
        // The old pointers belong to an earlier row's buttons; keeping them would shift the
        // indexes that rebuild relies on.
        m_styleButtons.clear();
        for (const design::StyleKey style : core::allCases<design::StyleKey>()) {
            const QString name = core::displayName(style);
            auto *button = new TileButton(new design::StyleTile(style, theme.theme(), theme.variant(), name, false),
                                          name + QStringLiteral(" style"));
            // The handler writes the store and leaves the button alone; the selected look comes
            // back through the observer and rebuild.
            connect(button, &QAbstractButton::clicked, this, [this, style] { m_store.appearance().setStyle(style); });
            m_styleButtons.push_back(button);
        }
        return new design::DSSettingsRow(styleTitle, stacked, tileRow(m_styleButtons, tileGap));
    }
    if (title == themeTitle) {
        m_themeButtons.clear();
        for (const design::ThemeKey key : core::allCases<design::ThemeKey>()) {
            const QString name = core::displayName(key);
            auto *button = new TileButton(new design::ThemeTile(key, theme.variant(), name, false), name);
            connect(button, &QAbstractButton::clicked, this, [this, key] {
                // The fade begins before the theme is written, and only for a real change, so
                // pressing the current tile starts none. An empty reducesMotion makes the second
                // argument false.
                if (key != m_store.appearance().theme())
                    ThemeChangeFade::begin(this, m_reducesMotion && m_reducesMotion());
                m_store.appearance().setTheme(key);
            });
            m_themeButtons.push_back(button);
        }
        return new design::DSSettingsRow(themeTitle, stacked, tileRow(m_themeButtons, tileGap));
    }
    if (title == modeTitle) {
        m_mode = new design::DSSegmented(modeTitle,
                                         {{int(design::ThemeMode::Auto), QStringLiteral("Auto")},
                                          {int(design::ThemeMode::Light), QStringLiteral("Light")},
                                          {int(design::ThemeMode::Dark), QStringLiteral("Dark")}},
                                         int(theme.mode()));
        // The segment values are the ThemeMode numbers, so the written value is cast straight
        // back. As with the themes, only a different mode starts a fade.
        connect(m_mode, &design::DSSegmented::selectionWritten, this, [this](const QVariant &value) {
            if (design::ThemeMode(value.toInt()) != m_store.appearance().mode())
                ThemeChangeFade::begin(this, m_reducesMotion && m_reducesMotion());
            m_store.appearance().setMode(design::ThemeMode(value.toInt()));
        });
        return new design::DSSettingsRow(modeTitle, {}, m_mode);
    }
    if (title == accentTitle) {
        m_accentButtons.clear();
        // The order must match the two arrays at the end of rebuild, which are read by the index
        // of the swatch. A swatch added here needs an entry in both, or rebuild reads past their
        // end.
        const std::vector<std::pair<design::AccentSelection, QString>> swatches{
            {design::AccentSelection::Theme, QStringLiteral("Theme")},
            {design::AccentSelection::System, QStringLiteral("System")},
            {design::AccentSelection::Custom, QStringLiteral("Custom color")},
        };
        for (const auto &[selection, spoken] : swatches) {
            auto *swatch = new Swatch(spoken);
            connect(swatch, &QAbstractButton::clicked, this,
                    [this, selection = selection] { m_store.setSelection(selection); });
            m_accentButtons.push_back(swatch);
        }
        return new design::DSSettingsRow(accentTitle, {}, tileRow(m_accentButtons, 8));
    }
    // The custom colour's field, filled from the store each time the row comes into view.
    const QString draft = m_store.customHex() ? formatHex(*m_store.customHex()) : QString();
    // Without a stored colour the draft is empty. The callback runs submitCustomHex, which reads
    // the text back through m_customField.
    m_customField = new design::DSTextField(QStringLiteral("Hex, e.g. 2E8B57"), draft, false, [this] { submitCustomHex(); });
    // On the line the keyboard focuses, which is what a screen reader reads.
    m_customField->lineEdit()->setAccessibleName(QStringLiteral("Custom accent hex"));
    m_customField->setFixedWidth(120);
    return new design::DSSettingsRow(customTitle, {}, m_customField);
}

void AccentPresetSettingsSection::rebuild()
{
    // Cleared first, so a store change that arrives during the rebuild queues another one.
    m_rebuildPending = false;
    const bool custom = m_store.selection() == design::AccentSelection::Custom;
    QStringList titles{styleTitle, themeTitle, modeTitle, accentTitle};
    // The custom row exists only while the custom accent is chosen. The pointer is cleared before
    // the keys drop the row, so submitCustomHex and customField never see a field that has gone.
    if (custom)
        titles << customTitle;
    else
        m_customField = nullptr;
    // Must precede the loops below: on the first run this is what makes the rows and fills the
    // button vectors and m_mode.
    m_rows->setKeys(titles);

    design::ThemeStore &theme = m_store.appearance();
    const design::ThemeVariant variant = theme.variant();
    const std::vector<design::StyleKey> styles = core::allCases<design::StyleKey>();
    for (std::size_t i = 0; i < styles.size(); ++i) {
        // The vectors hold the base type because TileButton is local to this file. The cast holds
        // since makeRow puts nothing but TileButtons in this vector, in the same allCases order.
        auto *button = static_cast<TileButton *>(m_styleButtons[i]);
        const bool selected = styles[i] == theme.style();
        button->findChild<design::StyleTile *>()->setPreview(theme.theme(), variant, selected);
        button->setSelected(selected);
    }
    const std::vector<design::ThemeKey> themes = core::allCases<design::ThemeKey>();
    for (std::size_t i = 0; i < themes.size(); ++i) {
        auto *button = static_cast<TileButton *>(m_themeButtons[i]);
        const bool selected = themes[i] == theme.theme();
        auto *tile = button->findChild<design::ThemeTile *>();
        tile->setVariant(variant);
        tile->setSelected(selected);
        button->setSelected(selected);
    }
    m_mode->setSelection(int(theme.mode()));

    const design::DesignEnvironment env = design::DesignScope::environment(this);
    // Each swatch shows the colour its choice stands for, whether or not it is selected; the
    // custom one falls back to the default colour while none is stored.
    const std::uint32_t hexes[] = {theme.effectivePalette().mark, env.systemAccentHex,
                                   m_store.customHex().value_or(defaultCustomHex)};
    const design::AccentSelection order[] = {design::AccentSelection::Theme, design::AccentSelection::System,
                                             design::AccentSelection::Custom};
    for (std::size_t i = 0; i < m_accentButtons.size(); ++i)
        static_cast<Swatch *>(m_accentButtons[i])->present(hexes[i], m_store.selection() == order[i]);
}

} // namespace ferrick::settings
