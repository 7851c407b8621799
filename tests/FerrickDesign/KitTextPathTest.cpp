// The kit's text paths as the styles ask for them: labels given a look take
// the style's case and equal-width figures as painted texts do, and a widget
// measures its room in the face and case it is drawn in, also when it was
// built before it was put under the environment.
#include "BuildTree.h"
#include "FerrickDesign/DSBadge.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTextRoom.h"
#include "FerrickCore/EnumTraits.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StylePalette.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ferrick::design;

namespace {

DesignEnvironment environmentFor(StyleKey style)
{
    DesignEnvironment env;
    env.theme = StylePalette::effective(ThemeKey::Ondrel, ThemeVariant::Dark, style);
    env.style = style;
    return env;
}

class KitTextPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DSFontRegistry::registerBundled();
        host = std::make_unique<QWidget>();
        scope = DesignScope::install(host.get());
        scope->setEnvironment(environmentFor(StyleKey::Ondrel));
    }
    void setStyle(StyleKey style) { scope->setEnvironment(environmentFor(style)); }
    /// A caption label (the caption role is upper case in the three styles).
    void look(QLabel *label, DSFontSpec spec = DSFont::caption)
    {
        applyLabelLook(label, spec, ThemeToken::Text2, DesignScope::environment(label));
    }

    std::unique_ptr<QWidget> host;
    DesignScope *scope = nullptr;
};

} // namespace

TEST_F(KitTextPath, ALabelTakesTheStylesCaseAndGivesItBackAndAPathKeepsItsOwn)
{
    auto *label = new DSLabel(host.get());
    look(label);
    setLabelText(label, QStringLiteral("Models stay in ~/.local/share/Ondrel, see notes.db"));
    EXPECT_EQ(label->text(), QStringLiteral("Models stay in ~/.local/share/Ondrel, see notes.db"));

    for (StyleKey style : {StyleKey::Manual, StyleKey::Painted, StyleKey::Sarang}) {
        setStyle(style);
        look(label);
        EXPECT_EQ(label->text(), QStringLiteral("MODELS STAY IN ~/.local/share/Ondrel, SEE notes.db"))
            << int(style);
        EXPECT_EQ(labelSourceText(label), QStringLiteral("Models stay in ~/.local/share/Ondrel, see notes.db"));
    }
    setStyle(StyleKey::Ondrel);
    look(label);
    EXPECT_EQ(label->text(), QStringLiteral("Models stay in ~/.local/share/Ondrel, see notes.db"));

    // A text the caller set itself takes the look's case too; the body role keeps its case.
    setStyle(StyleKey::Sarang);
    label->setText(QStringLiteral("Press again to stop"));
    look(label);
    EXPECT_EQ(label->text(), QStringLiteral("PRESS AGAIN TO STOP"));
    look(label, DSFont::body);
    EXPECT_EQ(label->text(), QStringLiteral("Press again to stop"));
}

TEST_F(KitTextPath, FiguresOfEqualWidthKeepAClocksWidthOnALabelAndWhenPainted)
{
    auto *clock = new DSLabel(host.get());
    look(clock, DSFont::text(28, 600).monospacedDigit());
    ASSERT_TRUE(clock->hasEqualWidthDigits());
    setLabelText(clock, QStringLiteral("11:11"));
    const int narrow = clock->sizeHint().width();
    setLabelText(clock, QStringLiteral("00:00"));
    EXPECT_EQ(clock->sizeHint().width(), narrow);
    // Without the digits the same label follows each figure's own width
    // (where the face's figures differ at all).
    look(clock, DSFont::text(28, 600));
    EXPECT_FALSE(clock->hasEqualWidthDigits());
    const int zeros = clock->sizeHint().width();
    setLabelText(clock, QStringLiteral("11:11"));
    const QFontMetricsF metrics(clock->font());
    if (metrics.horizontalAdvance(QLatin1Char('1')) < metrics.horizontalAdvance(QLatin1Char('0')))
        EXPECT_LT(clock->sizeHint().width(), zeros);

    // The painted path measures and draws the same way.
    for (StyleKey style : {StyleKey::Ondrel, StyleKey::Manual, StyleKey::Sarang}) {
        const DSStyledFont digits = DSKit::font(DSFont::text(10, 400).monospacedDigit(), environmentFor(style));
        EXPECT_EQ(DSKit::textSize(digits, QStringLiteral("1:11")).width(),
                  DSKit::textSize(digits, QStringLiteral("8:08")).width())
            << int(style);
    }

    // The label draws its figures: a 1 sits in the middle of a cell as wide as an 8.
    host->resize(300, 60);
    clock->setGeometry(0, 0, 300, 60);
    look(clock, DSFont::text(28, 600).monospacedDigit());
    clock->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Drawn on black, without the label's background: the ink is the light text.
    const auto drawn = [clock] {
        QImage image(clock->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        clock->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    setLabelText(clock, QStringLiteral("1"));
    const QImage one = drawn();
    setLabelText(clock, QStringLiteral("8"));
    const QImage eight = drawn();
    const auto inkSpan = [](const QImage &image) {
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair{left, right};
    };
    const auto [oneLeft, oneRight] = inkSpan(one);
    const auto [eightLeft, eightRight] = inkSpan(eight);
    ASSERT_GE(oneRight, 0);
    EXPECT_GT(oneLeft, eightLeft) << "the 1 is drawn centred in the 8's cell";
    EXPECT_NEAR((oneLeft + oneRight) / 2.0, (eightLeft + eightRight) / 2.0, 3);
}

TEST_F(KitTextPath, AWidgetBuiltBeforeItIsPlacedIsMeasuredInTheFaceItIsDrawnIn)
{
    setStyle(StyleKey::Sarang);
    // A row of a page built on its own, laid out, and only then put in the panel.
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *badge = new DSBadge(QStringLiteral("Ready"), {});
    layout->addWidget(badge);
    page->adjustSize();
    const int measuredOutside = badge->width();

    page->setParent(host.get());
    host->show();
    QCoreApplication::sendPostedEvents();
    const int sarang = badge->sizeHint().width();
    ASSERT_NE(sarang, measuredOutside) << "the upper-case Sarang face measures otherwise";
    EXPECT_EQ(badge->width(), sarang);

    // A two-line caption in a row gets the second line's room when the style
    // changes under it.
    setStyle(StyleKey::Ondrel);
    DSSettingsRow::Options options;
    options.caption = QStringLiteral("Press again to stop and paste the text where you are typing now.");
    auto *column = new QWidget(host.get());
    auto *rows = new QVBoxLayout(column);
    auto *row = new DSSettingsRow(QStringLiteral("Dictation"), options, nullptr);
    rows->addWidget(row);
    column->show();
    // The page lays the column out at its width, each row as tall as it needs there.
    const auto layOut = [&] {
        QCoreApplication::sendPostedEvents();
        column->resize(260, rows->totalHeightForWidth(260));
        rows->activate();
        return row->height();
    };
    const int ondrelHeight = layOut();
    EXPECT_EQ(ondrelHeight, row->heightForWidth(row->width()));
    setStyle(StyleKey::Sarang);
    const int sarangHeight = layOut();
    EXPECT_EQ(sarangHeight, row->heightForWidth(row->width())) << "the caption's last line has no room";
    EXPECT_NE(sarangHeight, ondrelHeight) << "measured in the Sarang face";
}

namespace {

/// A widget that paints one caption and one person's text, each in a fixed room.
class PaintedTexts final : public QWidget
{
public:
    using QWidget::QWidget;
    int captionRoom = 200;
    int contentRoom = 40;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DesignEnvironment env = DesignScope::environment(this);
        const DSStyledFont font = DSKit::font(DSFont::caption, env);
        DSKit::drawText(painter, QRectF(0, 0, captionRoom, 20), font, QStringLiteral("Output device"), Qt::white);
        DSKit::drawContentText(painter, QRectF(0, 20, contentRoom, 20), font, QStringLiteral("a-very-long-file-name.txt"),
                               Qt::white);
    }
};

} // namespace

// The check behind "no text is cut" finds each kind of cut it looks for,
// measured in the face drawn, and leaves alone what is whole or may be cut.
TEST_F(KitTextPath, TheRoomCheckFindsEveryCutTextAndOnlyThose)
{
    setStyle(StyleKey::Sarang);
    host->resize(400, 300);
    auto *button = new DSButton(QStringLiteral("Grant access"), DSButton::Variant::Secondary,
                                DSButton::Size::Compact, host.get());
    auto *badge = new DSBadge(QStringLiteral("Ready"), {}, host.get());
    auto *caption = new DSLabel(host.get());
    look(caption);
    caption->setWordWrap(true);
    setLabelText(caption, QStringLiteral("Press again to stop and paste the text where you are typing now."));
    auto *painted = new PaintedTexts(host.get());
    painted->setGeometry(0, 200, 300, 40);
    host->show();
    QCoreApplication::sendPostedEvents();
    // Everything at its own size: whole, and the file name may be cut.
    button->setGeometry(QRect(QPoint(0, 0), button->sizeHint()));
    badge->setGeometry(QRect(QPoint(0, 40), badge->sizeHint()));
    caption->setGeometry(0, 80, 200, caption->heightForWidth(200));
    EXPECT_TRUE(DSTextRoom::cutTexts(host.get()).empty());

    // The button sized for the Ondrel face, drawn in Sarang's wider capitals;
    // the badge a little short, the caption lost its last lines, the painted caption given too little.
    setStyle(StyleKey::Ondrel);
    QCoreApplication::sendPostedEvents();
    const QSize buttonInOndrel = button->sizeHint();
    setStyle(StyleKey::Sarang);
    QCoreApplication::sendPostedEvents();
    button->setGeometry(QRect(QPoint(0, 0), buttonInOndrel));
    badge->setGeometry(QRect(QPoint(0, 40), badge->sizeHint() - QSize(2, 0)));
    caption->setGeometry(0, 80, 200, caption->heightForWidth(200) / 2); // its last lines lost
    painted->captionRoom = 40;
    QStringList found;
    for (const DSTextRoom::CutText &cut : DSTextRoom::cutTexts(host.get())) {
        found.append(cut.text);
        EXPECT_LT(cut.room, cut.needs) << cut.widget.toStdString();
    }
    found.sort();
    EXPECT_EQ(found.join(QLatin1Char('|')).toStdString(),
              "Grant access|Output device|PRESS AGAIN TO STOP AND PASTE THE TEXT WHERE YOU ARE TYPING NOW.|Ready");
}

// A label's text changed after its look keeps the style's case, whoever
// changes it, and assistive technologies read the text as it was given.
TEST_F(KitTextPath, ALabelsLaterTextsTakeTheStylesCaseAndAreReadAsGiven)
{
    setStyle(StyleKey::Sarang);
    auto *progress = new DSLabel(host.get());
    look(progress);
    progress->setText(QStringLiteral("Downloading 42%"));
    EXPECT_EQ(progress->text(), QStringLiteral("DOWNLOADING 42%"));
    EXPECT_EQ(labelSourceText(progress), QStringLiteral("Downloading 42%"));
    // Through a QLabel pointer the kit's path does the same, and keeps the
    // label's elision.
    QLabel *plain = progress;
    setLabelText(plain, QStringLiteral("checking"));
    EXPECT_EQ(plain->text(), QStringLiteral("CHECKING"));
    progress->setFixedWidth(40);
    setLabelText(progress, QStringLiteral("Unpacking the model"), Qt::ElideRight);
    progress->setText(QStringLiteral("Unpacking the model again"));
    EXPECT_TRUE(isLabelTextCut(progress));
    EXPECT_TRUE(progress->text().endsWith(QChar(0x2026))) << progress->text().toStdString();

    const auto spoken = [](QWidget *widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    progress->setMinimumWidth(0);
    progress->setMaximumWidth(QWIDGETSIZE_MAX);
    setLabelText(progress, QStringLiteral("3 of 4 on"), Qt::ElideNone);
    EXPECT_EQ(progress->text(), QStringLiteral("3 OF 4 ON"));
    EXPECT_EQ(spoken(progress), QStringLiteral("3 of 4 on"));
    // Back in the Ondrel style the text is shown as given and read as shown.
    setStyle(StyleKey::Ondrel);
    look(progress);
    EXPECT_EQ(progress->text(), QStringLiteral("3 of 4 on"));
    EXPECT_EQ(spoken(progress), QStringLiteral("3 of 4 on"));
    EXPECT_TRUE(progress->accessibleName().isEmpty());
    // A name the view gave the label stays its name.
    setStyle(StyleKey::Manual);
    auto *named = new DSLabel(host.get());
    named->setAccessibleName(QStringLiteral("Model status"));
    look(named);
    named->setText(QStringLiteral("Ready"));
    EXPECT_EQ(named->text(), QStringLiteral("READY"));
    EXPECT_EQ(spoken(named), QStringLiteral("Model status"));
}

namespace {

/// Paints one text in the label role's face: with the kit's drawText, or
/// with a plain painter call that leaves the style's case out.
class LabelRoleText final : public QWidget
{
public:
    LabelRoleText(QString text, bool throughTheKit, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_kit(throughTheKit)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DSStyledFont font = DSKit::font(DSFont::label, DesignScope::environment(this));
        if (m_kit) {
            DSKit::drawText(painter, QRectF(rect()), font, m_text, Qt::white);
            return;
        }
        painter.setFont(font.font);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    bool m_kit;
};

} // namespace

// The case check finds every text shown out of its style's case: a label
// whose text went around the kit's path and a text painted without the
// style's case in a face the style keeps for capitals; what the kit drew,
// a path, and every text in the Ondrel style pass.
TEST_F(KitTextPath, TheCaseCheckFindsEveryTextShownOutOfItsStylesCase)
{
    host->resize(400, 300);
    auto *bypassed = new QLabel(host.get());
    look(bypassed);
    auto *routed = new DSLabel(host.get());
    look(routed);
    auto *path = new DSLabel(host.get());
    look(path);
    auto *painted = new LabelRoleText(QStringLiteral("Open Ondrel"), false, host.get());
    auto *kitPainted = new LabelRoleText(QStringLiteral("Connect calendar"), true, host.get());
    int y = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{bypassed, routed, path, painted, kitPainted}) {
        w->setGeometry(0, y, 380, 30);
        y += 40;
    }
    host->show();
    for (const StyleKey style : {StyleKey::Sarang, StyleKey::Manual, StyleKey::Painted, StyleKey::Ondrel}) {
        setStyle(style);
        for (QLabel *label : {bypassed, static_cast<QLabel *>(routed), static_cast<QLabel *>(path)})
            look(label);
        // The texts change after the look, as a download's ticks change them.
        bypassed->setText(QStringLiteral("Checking"));
        routed->setText(QStringLiteral("Unpacking"));
        path->setText(QStringLiteral("~/Music/notes.db"));
        QCoreApplication::sendPostedEvents();
        QStringList found;
        for (const DSTextRoom::MiscasedText &text : DSTextRoom::miscasedTexts(host.get())) {
            found.append(text.text + QStringLiteral(" > ") + text.reads);
            EXPECT_EQ(text.reads, text.text.toUpper()) << text.widget.toStdString();
        }
        found.removeDuplicates();
        found.sort();
        const std::string expected = style == StyleKey::Ondrel ? "" : "Checking > CHECKING|Open Ondrel > OPEN ONDREL";
        EXPECT_EQ(found.join(QLatin1Char('|')).toStdString(), expected) << ferrick::core::rawValue(style).toStdString();
    }
}

// A settings row's label at its own one-line width stays on one line: the
// room the row measured for it is one line, and a word wrapped onto a second
// line would be lost ("Keep history" for "Keep history for").
TEST_F(KitTextPath, ASettingsRowLabelAtItsOwnWidthStaysOnOneLine)
{
    for (const StyleKey style : {StyleKey::Ondrel, StyleKey::Sarang, StyleKey::Manual}) {
        setStyle(style);
        DSSettingsRow oneWord(QStringLiteral("Keep"), {}, nullptr, host.get());
        for (const QString label : {QStringLiteral("Keep history for"), QStringLiteral("Save the note you are writing"),
                                    QStringLiteral("Calendar and focus timer"), QStringLiteral("Output device")}) {
            DSSettingsRow row(label, {}, nullptr, host.get());
            const int width = row.sizeHint().width();
            EXPECT_EQ(row.heightForWidth(width), oneWord.heightForWidth(width))
                << ferrick::core::rawValue(style).toStdString() << ": \"" << label.toStdString() << "\" at " << width;
        }
    }
}

TEST(KitSymbols, TheDotsOfASymbolAreDrawn)
{
    DSSymbolCatalogue::setIconDirectoryForTesting(ferrick::buildtree::sourceDir()
                                                  + QStringLiteral("/deps/npm/node_modules/lucide-static/icons"));
    // At the 12 points a row's "More actions" is drawn in.
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        ASSERT_TRUE(DSSymbolCatalogue::paint(painter, QRectF(0, 0, 12, 12), QStringLiteral("ellipsis.circle"), Qt::white));
    }
    DSSymbolCatalogue::setIconDirectoryForTesting({});
    // "…" in a circle: the middle dot is inked, not only the ring.
    int inside = 0;
    for (int y = 5; y <= 6; ++y)
        for (int x = 3; x <= 8; ++x)
            inside = std::max(inside, qGray(image.pixel(x, y)));
    EXPECT_GT(inside, 160) << "the dots are not drawn";
}
