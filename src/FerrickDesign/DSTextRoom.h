#pragma once

#include <QFont>
#include <QString>

#include <vector>

class QPaintDevice;
class QWidget;

namespace ferrick::design {

/// Whether the texts of a view tree have the room they are drawn in: the
/// check behind "no caption, button, label or badge is cut" in every style
/// and panel size. Room is what the widget was given; the need is the text's
/// width or wrapped height in the face and case it is drawn in.
namespace DSTextRoom {

/// A text drawn with less room than it needs.
struct CutText {
    /// The widget's class and accessible name (or object name).
    QString widget;
    /// The text in its own case.
    QString text;
    /// Its room and its need, in pixels: widths, or heights for wrapped text.
    int room = 0;
    int needs = 0;
    bool operator==(const CutText &) const = default;
};

/// Every cut text of `root` and the widgets under it that are shown: a label,
/// button, badge or section label narrower than its one line, a widget that
/// wraps its text lower than its lines at its width, and every text the kit
/// draws with DSKit::drawText that it had to elide (found by painting the
/// tree off screen, scrolled contents whole). Texts the kit draws with
/// DSKit::drawContentText (a person's own text, cut at the tail by design)
/// and labels that give up their width (an Ignored size policy) are not counted.
std::vector<CutText> cutTexts(QWidget *root);

/// A text shown in a case its style does not draw it in.
struct MiscasedText {
    /// The widget's class and accessible name, or the face a painted text is drawn in.
    QString widget;
    /// The text as it is shown.
    QString text;
    /// The text as the style shows it.
    QString reads;
    bool operator==(const MiscasedText &) const = default;
};

/// Every text of `root` and the widgets under it that are shown (scrolled
/// contents whole) whose case is not its style's: a label given the kit's
/// look whose text was set around the kit's path (QLabel::setText after the
/// look), and any text painted, by the kit or not, in a face that the root's
/// style uses only for upper-case roles (Syncopate in Sarang, Archivo
/// semibold in Manual, the stencil face in Painted) but not in upper case.
/// A path or file name keeps its own case (DSKit::keepsItsCase).
std::vector<MiscasedText> miscasedTexts(QWidget *root);

/// A text as it was painted: its characters and its font.
struct PaintedText {
    QString text;
    QFont font;
};

/// Every text `root` and the widgets under it paint (scrolled contents
/// whole), in painting order, with the font each is drawn in: what a person
/// reads, whichever way a view draws it.
std::vector<PaintedText> paintedTexts(QWidget *root);

/// Called by DSKit::drawText when it elides `text` drawn on `device`: noted
/// while cutTexts paints, ignored otherwise.
void noteElided(const QPaintDevice *device, const QString &text, double room, double needs);

} // namespace DSTextRoom

} // namespace ferrick::design
