#include "FerrickDesign/DSLabelLook.h"

#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSMonospacedDigits.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>

#include <cmath>

namespace ferrick::design {

namespace {

// What the look left on the label, kept as dynamic properties so that any
// QLabel can carry it.
const char *const uppercaseKey = "dsUppercase";
const char *const digitsKey = "dsDigits";
const char *const sourceKey = "dsSourceText";
const char *const shownKey = "dsShownText";
const char *const elideKey = "dsElide";
const char *const cutKey = "dsCut";
const char *const spokenKey = "dsSpokenName";

bool hasDigits(const QLabel *label)
{
    return label->property(digitsKey).toBool();
}

/// Rich text keeps its case: upper-casing its markup would change its links.
bool isRichText(const QLabel *label, const QString &text)
{
    return label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
}

/// The width the label's text is drawn in.
double textWidth(const QLabel *label)
{
    const int margins = 2 * label->margin() + std::max(0, label->indent());
    return std::max(0, label->contentsRect().width() - margins);
}

/// Assistive technologies read the text as given, not in upper case or cut:
/// the label's name is the source text while the shown text differs from it.
/// A name the caller gave the label itself is left alone.
void speakSource(QLabel *label, const QString &source, const QString &shown)
{
    const QString own = label->accessibleName();
    const QString spoken = label->property(spokenKey).toString();
    if (!own.isEmpty() && own != spoken)
        return;
    const QString name = shown == source ? QString() : source;
    label->setProperty(spokenKey, name);
    if (own != name)
        label->setAccessibleName(name);
}

/// Puts the kept text on the label in the look's case, elided when asked.
void show(QLabel *label)
{
    const QString source = label->property(sourceKey).toString();
    QString shown = source;
    if (!isRichText(label, source))
        shown = DSKit::displayText(source, DSStyledFont{label->font(), label->property(uppercaseKey).toBool()});
    bool cut = false;
    if (const auto mode = Qt::TextElideMode(label->property(elideKey).toInt()); mode != Qt::ElideNone) {
        const QFontMetricsF metrics(label->font());
        const double width = textWidth(label);
        const QString whole = shown;
        // Figures of equal width are cut at the tail only.
        shown = hasDigits(label) ? DSMonospacedDigits::elided(shown, DSMonospacedDigits::advanceOf(metrics), width)
                                 : metrics.elidedText(shown, mode, width);
        cut = shown != whole;
    }
    label->setProperty(cutKey, cut);
    label->setProperty(shownKey, shown);
    label->setText(shown);
    speakSource(label, source, shown);
}

/// The caller's own setText since the kit last showed a text becomes the text kept.
void adoptCallersText(QLabel *label)
{
    const QVariant shown = label->property(shownKey);
    if (shown.isValid() && shown.toString() == label->text())
        return;
    label->setProperty(sourceKey, label->text());
    label->setProperty(elideKey, int(Qt::ElideNone));
}

} // namespace

void applyLabelLook(QLabel *label, const DSFontSpec &spec, ThemeToken colour, const DesignEnvironment &environment)
{
    adoptCallersText(label);
    const DSStyledFont styled = DSFontFactory::styled(spec, environment.style);
    label->setFont(styled.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, environment.themeColor(colour));
    label->setPalette(palette);
    label->setProperty(uppercaseKey, styled.uppercase);
    const bool digitsChanged = hasDigits(label) != spec.digits;
    label->setProperty(digitsKey, spec.digits);
    show(label);
    if (digitsChanged)
        label->updateGeometry();
}

void setLabelText(QLabel *label, const QString &text, Qt::TextElideMode elide)
{
    label->setProperty(sourceKey, text);
    label->setProperty(elideKey, int(elide));
    show(label);
}

void setLabelText(QLabel *label, const QString &text)
{
    const QVariant elide = label->property(elideKey);
    setLabelText(label, text, elide.isValid() ? Qt::TextElideMode(elide.toInt()) : Qt::ElideNone);
}

bool isLabelTextCut(const QLabel *label)
{
    return label->property(cutKey).toBool();
}

QString labelSourceText(const QLabel *label)
{
    const QVariant shown = label->property(shownKey);
    if (!shown.isValid() || shown.toString() != label->text())
        return label->text();
    return label->property(sourceKey).toString();
}

DSLabel::DSLabel(QWidget *parent)
    : QLabel(parent)
{
}

DSLabel::DSLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

void DSLabel::setText(const QString &text)
{
    setLabelText(this, text);
}

bool DSLabel::hasEqualWidthDigits() const
{
    return hasDigits(this) && !wordWrap() && !isRichText(this, text());
}

QSize DSLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    if (!hasEqualWidthDigits())
        return hint;
    const QFontMetricsF metrics(font());
    const double line = DSMonospacedDigits::layout(text(), DSMonospacedDigits::advanceOf(metrics)).width;
    const QMargins m = contentsMargins();
    hint.setWidth(int(std::ceil(line)) + m.left() + m.right() + 2 * margin() + std::max(0, indent()));
    return hint;
}

QSize DSLabel::minimumSizeHint() const
{
    return hasEqualWidthDigits() ? sizeHint() : QLabel::minimumSizeHint();
}

void DSLabel::paintEvent(QPaintEvent *event)
{
    if (!hasEqualWidthDigits()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const int inset = margin() + std::max(0, indent());
    const QRectF rect = QRectF(contentsRect()).adjusted(inset, margin(), -inset, -margin());
    DSMonospacedDigits::draw(painter, rect, alignment(), text());
}

} // namespace ferrick::design
