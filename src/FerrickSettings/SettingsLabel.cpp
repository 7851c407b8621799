#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DesignScope.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringView>

#include <algorithm>

namespace ferrick::settings {

SettingsLabel::SettingsLabel(const QString &text, design::DSFontSpec font, design::DSInkRole ink, bool selectable,
                             QWidget *parent)
    : design::DSLabel(text, parent)
    , m_font(font)
    , m_ink(ink)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    if (selectable)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    applyDesign();
}

SettingsLabel::~SettingsLabel() = default;

void SettingsLabel::setInk(design::DSInkRole ink)
{
    if (m_ink == ink)
        return;
    m_ink = ink;
    applyDesign();
}

void SettingsLabel::setAccentTint(bool tint)
{
    m_accentTint = tint;
    applyDesign();
}

bool SettingsLabel::event(QEvent *event)
{
    // A label is often made before the subtree it ends up in joins a design
    // scope (inside a button, then a row): it reads the environment again when
    // it is polished and shown, not only when its own parent changes.
    if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange
        || event->type() == QEvent::Polish || event->type() == QEvent::Show)
        applyDesign();
    // A screen of another density or another style measures the same text anew.
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::StyleChange) {
        m_heights.clear();
        m_sizeHint.reset();
        m_minimumSizeHint.reset();
    }
    return design::DSLabel::event(event);
}

SettingsLabel::MeasureKey SettingsLabel::measureKey() const
{
    return {text(), font(), contentsMargins(), margin(), indent(), alignment()};
}

void SettingsLabel::refreshMeasures() const
{
    if (MeasureKey key = measureKey(); !(key == m_measuredFor)) {
        m_measuredFor = std::move(key);
        m_heights.clear();
        m_sizeHint.reset();
        m_minimumSizeHint.reset();
    }
}

bool SettingsLabel::measuresByFont() const
{
    return wordWrap() && textFormat() == Qt::PlainText
        && (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
}

int SettingsLabel::heightForWidth(int width) const
{
    if (!wordWrap())
        return design::DSLabel::heightForWidth(width);
    refreshMeasures();
    const auto known = std::find_if(m_heights.begin(), m_heights.end(), [&](const auto &h) { return h.first == width; });
    if (known != m_heights.end())
        return known->second;
    const int height = design::DSLabel::heightForWidth(width);
    // A few widths suffice: the page's own and the ones a layout tries on its way there.
    constexpr std::size_t kept = 4;
    if (m_heights.size() == kept)
        m_heights.erase(m_heights.begin());
    m_heights.emplace_back(width, height);
    return height;
}

// The toolkit sizes a selectable wrapped label by laying its document out at
// trial widths (a golden-ratio search, one word a line, everything on one
// line), each twice; for a licence of some thousand characters that is most
// of a second. A settings page gives its labels their width and asks the
// height for it, so these hints need only be sound, not ideal: the preferred
// width is the longest paragraph up to eighty average characters, the
// smallest width the longest word.
QSize SettingsLabel::sizeHint() const
{
    if (!measuresByFont())
        return design::DSLabel::sizeHint();
    ensurePolished();
    refreshMeasures();
    if (!m_sizeHint) {
        const QFontMetrics metrics(font());
        const QMargins m = contentsMargins();
        const int extra = m.left() + m.right() + 2 * margin() + std::max(0, indent());
        const int cap = 80 * metrics.averageCharWidth();
        int longest = 0;
        for (const QStringView paragraph : QStringView(text()).split(u'\n')) {
            // A paragraph wider than the cap wraps at it: no need to measure it whole.
            longest = std::max(longest, paragraph.size() * metrics.averageCharWidth() > 2 * cap
                                            ? cap
                                            : metrics.horizontalAdvance(paragraph.toString()));
        }
        const int width = std::min(longest, cap) + extra;
        // The height wrapped by the font's own measure, not by a document layout.
        const int height = metrics.boundingRect(QRect(0, 0, width - extra, QWIDGETSIZE_MAX),
                                                Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text())
                               .height();
        m_sizeHint = QSize(width, height + m.top() + m.bottom() + 2 * margin());
    }
    return *m_sizeHint;
}

QSize SettingsLabel::minimumSizeHint() const
{
    if (!measuresByFont())
        return design::DSLabel::minimumSizeHint();
    ensurePolished();
    refreshMeasures();
    if (!m_minimumSizeHint) {
        const QFontMetrics metrics(font());
        const QMargins m = contentsMargins();
        int widest = 0;
        for (const QStringView word : QStringView(text()).split(u' ', Qt::SkipEmptyParts)) {
            for (const QStringView part : word.split(u'\n', Qt::SkipEmptyParts))
                widest = std::max(widest, metrics.horizontalAdvance(part.toString()));
        }
        const int oneLine = metrics.lineSpacing() + m.top() + m.bottom() + 2 * margin();
        m_minimumSizeHint = QSize(widest + m.left() + m.right() + 2 * margin() + std::max(0, indent()),
                                  std::min(oneLine, sizeHint().height()));
    }
    return *m_minimumSizeHint;
}

void SettingsLabel::setThemeColor(std::optional<design::ThemeToken> token)
{
    m_themeColor = token;
    applyDesign();
}

void SettingsLabel::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    // The kit's label look: the style's face, case and figures; the ink below.
    design::applyLabelLook(this, m_font, design::ThemeToken::Text, env);
    const QColor color = m_themeColor ? env.themeColor(*m_themeColor)
        : m_accentTint               ? env.accentColor(design::DSAccentRole::Tint)
                                     : design::DSInk::color(m_ink, env);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

} // namespace ferrick::settings
