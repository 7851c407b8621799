// Renders every component of the kit in every theme (light and dark) and
// every style into one PNG sheet per theme, variant and style, so a person
// can look at the kit. Usage: FerrickDesignKitSheets <output folder>.
#include "FerrickDesign/DSBadge.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSCard.h"
#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSFieldLook.h"
#include "FerrickDesign/DSGlassBackground.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSPlate.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSProgressBar.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsPage.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSettingsSection.h"
#include "FerrickDesign/DSSlider.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StylePalette.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cstdio>

using namespace ferrick::design;

namespace {

/// The sheet's background: the panel (plate) colour of the house.
class Sheet final : public QWidget
{
public:
    // Children are painted after their parent, so both plate passes end up behind the kit. The
    // plate is inset by 8 on each side, the same as the margins main gives the sheet's layout, so
    // the kit's column covers exactly the plate's area.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The environment is looked up at each paint, not stored, so the sheet follows whatever
        // its scope holds at that moment.
        const DesignEnvironment env = DesignScope::environment(this);
        painter.fillRect(rect(), env.themeColor(ThemeToken::Container));
        DSPlate::role(DSRadiusRole::Panel, 1, true).paintBackground(painter, QRectF(rect()).adjusted(8, 8, -8, -8), env);
        DSPlate::role(DSRadiusRole::Panel, 1, true).paintOverlay(painter, QRectF(rect()).adjusted(8, 8, -8, -8), env);
    }
};

/// A small swatch of painter helpers: field look, surface, plates.
class LooksSwatch final : public QWidget
{
public:
    // Wide enough for what paintEvent draws: three swatches of 96 with gaps of 12 start at 0, 108
    // and 216 and end at 312. Heights run from 4 to 36, inside the 40. Change these numbers
    // together.
    QSize sizeHint() const override { return {320, 40}; }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DesignEnvironment env = DesignScope::environment(this);
        DSFieldLook::paintField(painter, QRectF(0, 4, 96, 32), env);
        DSFieldLook::paintSurface(painter, QRectF(108, 4, 96, 32), env);
        const DSPlate plate = DSPlate::scaled(12, 1, true);
        plate.paintBackground(painter, QRectF(216, 4, 96, 32), env);
        plate.paintOverlay(painter, QRectF(216, 4, 96, 32), env);
    }
};

// Adding a child to the layout makes the returned widget its parent. That widget has no parent
// itself, so the caller must place it in a layout or own it.
QWidget *row(std::initializer_list<QWidget *> widgets)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget *child : widgets)
        layout->addWidget(child);
    // The stretch takes the spare width at the right, so the children stay together at the left
    // instead of spreading across the row.
    layout->addStretch(1);
    return w;
}

// Builds a new tree of widgets on each call and returns its root without a parent; the caller's
// layout has to adopt it. The tree is put together before it is under any DesignScope, so it meets
// its theme and style only once it is placed in the sheet.
QWidget *buildKit()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    layout->addWidget(new DSPageHeader(QStringLiteral("Component kit"), new DSBadge(QStringLiteral("3 NEW"))));

    auto *disabledPrimary = new DSButton(QStringLiteral("Disabled"), DSButton::Variant::Primary, DSButton::Size::Regular);
    // A widget disabled explicitly stays disabled when it moves under an enabled parent, so this
    // can be set before the row takes the button.
    disabledPrimary->setEnabled(false);
    layout->addWidget(row({new DSButton(QStringLiteral("Primary"), DSButton::Variant::Primary, DSButton::Size::Regular),
                           new DSButton(QStringLiteral("Secondary"), DSButton::Variant::Secondary, DSButton::Size::Regular),
                           new DSButton(QStringLiteral("Ghost"), DSButton::Variant::Ghost, DSButton::Size::Regular),
                           disabledPrimary}));
    auto *disabledBordered = new DSBorderedButton(QStringLiteral("Disabled"));
    disabledBordered->setEnabled(false);
    layout->addWidget(row({new DSButton(QStringLiteral("Compact"), DSButton::Variant::Primary, DSButton::Size::Compact),
                           new DSBorderedButton(QStringLiteral("Bordered")), disabledBordered,
                           new DSTextButton(DSTextButtonSize::Footer, QStringLiteral("Text button"), DSStyledFont{},
                                            QColor(0x88, 0x88, 0x88)),
                           new DSPressableButton(
                               [](QPainter &p, const QRectF &r, const DesignEnvironment &env) {
                                   DSFieldLook::paintField(p, r, env);
                               },
                               QSize(60, 24))}));

    layout->addWidget(row({new DSBadge(QStringLiteral("ACTIVE")), new DSBadge(QStringLiteral("ERROR"), DSTint::theme(ThemeToken::Danger)),
                           new DSIconTile(QStringLiteral("gearshape"), {}, 32, false),
                           new DSIconTile(QStringLiteral("mic.fill"), DSTint::theme(ThemeToken::Success), 32, true),
                           new DSIconTile(QStringLiteral("exclamationmark.triangle.fill"), DSTint::theme(ThemeToken::Warning), 32, true),
                           new DSSectionLabel(QStringLiteral("Recent"), QStringLiteral("clock.arrow.circlepath"),
                                              [](const DesignEnvironment &env) { return DSInk::color(DSInkRole::Secondary, env); })}));

    auto *card = new DSCard;
    card->addWidget(new DSSectionLabel(QStringLiteral("Card"), QString(), {}));
    card->addWidget(new DSProgressBar(0.62));
    card->setMinimumSize(200, 70);
    auto *hoverCard = new DSHoverCard;
    // Nothing is added to this card, so the minimum size guarantees it an area to show.
    hoverCard->setMinimumSize(120, 60);
    layout->addWidget(row({card, hoverCard, new DSEmptyState(QStringLiteral("tray"), QStringLiteral("Nothing here yet"))}));

    auto *disabledSwitch = new DSSwitch(QStringLiteral("x"), false);
    disabledSwitch->setEnabled(false);
    auto *onSwitch = new DSSwitch(QStringLiteral("on"), false);
    onSwitch->setChecked(true);
    // No event loop runs in this program, so a running animation would not advance by itself.
    // Setting its time to the full duration puts it at its end value, and the sheet shows the
    // switch settled rather than partway.
    onSwitch->toggleAnimation()->setCurrentTime(onSwitch->toggleAnimation()->duration());
    auto *mutedSlider = new DSSlider(0.3, {0, 1}, std::nullopt, true);
    layout->addWidget(row({new DSSwitch(QStringLiteral("off"), false), onSwitch, disabledSwitch,
                           new DSSegmented(QStringLiteral("Mode"),
                                           {{0, QStringLiteral("Auto")}, {1, QStringLiteral("Light")}, {2, QStringLiteral("Dark")}}, 1),
                           new DSMenuChip(QStringLiteral("Language"), QStringLiteral("English"),
                                          {{QVariant(1), QStringLiteral("English")}}, QVariant(1),
                                          QStringLiteral("globe"))}));
    auto *slider = new DSSlider(0.6, {0, 1});
    slider->setMinimumWidth(160);
    mutedSlider->setMinimumWidth(160);
    auto *errorField = new DSTextField(QStringLiteral("Error"), QStringLiteral("not valid"), true);
    layout->addWidget(row({slider, mutedSlider, new DSTextField(QStringLiteral("Placeholder")), errorField}));
    layout->addWidget(new LooksSwatch);

    // The settings part is nested from the inside out: rows go into the group, the group into the
    // section, the section into the page, and the page into the column like any other row.
    auto *page = new DSSettingsPage;
    auto *section = new DSSettingsSection(QStringLiteral("General"));
    auto *group = new DSSettingsGroup;
    group->addRow(new DSSettingsToggleRow(QStringLiteral("Launch at login"), QStringLiteral("Starts with your session"), true, false));
    group->addRow(new DSSettingsRow(QStringLiteral("Language"), {},
                                    new DSSettingsChoice(QStringLiteral("Language"), QStringLiteral("English"),
                                                         {{QVariant(1), QStringLiteral("English")}}, QVariant(1))));
    DSSettingsRow::Options error;
    error.caption = QStringLiteral("That shortcut is taken");
    error.captionIsError = true;
    group->addRow(new DSSettingsRow(QStringLiteral("Shortcut"), error, new DSTextField(QStringLiteral("Press keys"))));
    // A second Options object, so the error caption set above does not carry over into this row.
    DSSettingsRow::Options disabled;
    disabled.isDisabled = true;
    disabled.note = QStringLiteral("Needs the microphone permission");
    // The switch is not disabled here itself; only the row's option asks for it, so the sheet
    // shows what the row makes of that option.
    group->addRow(new DSSettingsRow(QStringLiteral("Dictation"), disabled, new DSSwitch(QStringLiteral("Dictation"), false)));
    section->addWidget(group);
    page->addSection(section);
    layout->addWidget(page);
    // Takes any height left over at the bottom, so the components above are not pulled apart.
    layout->addStretch(1);
    return column;
}

} // namespace

// Returns 0 only when at least one sheet was written and none failed. The first failed save ends
// the run, and sheets saved before it stay in the folder.
int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when it is constructed. With
    // "offscreen" no display is needed; a value the caller has set is kept, while an empty one
    // counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read after QApplication is constructed, because it removes the options it recognises from
    // argv. What is left at index 1 is the folder; without it a relative folder under the working
    // directory is used.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("kit-sheets");
    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out));
        return 1;
    }
    int written = 0;
    for (ThemeKey theme : ferrick::core::allCases<ThemeKey>()) {
        for (ThemeVariant variant : ferrick::core::allCases<ThemeVariant>()) {
            for (StyleKey style : ferrick::core::allCases<StyleKey>()) {
                // Lives for one pass of the loop: its destructor deletes the layout and the whole
                // kit placed in it, so no widget carries over to the next combination.
                Sheet sheet;
                DesignEnvironment env;
                env.theme = StylePalette::effective(theme, variant, style);
                env.style = style;
                // The colour scheme is set separately from the theme and has to agree with the
                // variant: Dark gives Dark, anything else gives Light.
                env.colorScheme = variant == ThemeVariant::Dark ? ColorScheme::Dark : ColorScheme::Light;
                // The environment is in place before the kit is added, so the widgets come under a
                // scope that already holds this combination's values.
                DesignScope::install(&sheet)->setEnvironment(env);
                auto *layout = new QVBoxLayout(&sheet);
                layout->setContentsMargins(8, 8, 8, 8);
                layout->addWidget(buildKit());
                // The width is fixed at 760 and the height follows from it, since wrapped text
                // needs more lines when narrow. heightForWidth gives -1 when nothing in the layout
                // depends on width; then the size hint's height is used. A result of 1240 would
                // give a sheet of 760 by 1240.
                sheet.resize(760, sheet.heightForWidth(760) > 0 ? sheet.heightForWidth(760) : sheet.sizeHint().height());
                // The sheet is never shown and no events are processed, so the layout is applied
                // here, at the new size, before the picture is taken.
                sheet.layout()->activate();
                // All four values go into one arg call, so a "%1" inside the folder's name is not
                // taken for a placeholder. Folder "out" with raw values "a", "b" and "c" gives
                // "out/a-b-c.png".
                const QString name = QStringLiteral("%1/%2-%3-%4.png")
                                         .arg(out, ferrick::core::rawValue(theme), ferrick::core::rawValue(variant),
                                              ferrick::core::rawValue(style));
                // grab renders the sheet and its children without showing a window. save takes the
                // format from the ".png" ending and replaces a file of the same name.
                if (!sheet.grab().save(name)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                    return 1;
                }
                ++written;
            }
        }
    }
    std::printf("%d sheets written to %s\n", written, qPrintable(out));
    // If one of the three lists of cases were empty, the loops would write nothing, and that is
    // reported as a failure too.
    return written > 0 ? 0 : 1;
}
