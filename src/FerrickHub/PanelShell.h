#pragma once

#include "FerrickHub/PanelInsets.h"

#include <QPointer>
#include <QWidget>

namespace ferrick::hub {

/// The frame of every expanded hub panel: the strip row (44 high) at the top,
/// the page below it and an optional footer, separated by hairlines, on one
/// plate. Its margins follow the surface it is shown on, read from the dynamic
/// properties "hubSurfaceID", "hubNotchReserve" and "hubPanelIsFlush" that the
/// hosting view sets on the panel (this widget or an ancestor). The shell never
/// scrolls; the page inside it does. Main thread only.
class PanelShell final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double stripHeight = 44;
    static constexpr double contentPadding = 8;
    /// A strip may reach this many points (a double dynamic property on the
    /// strip) beyond the rows' leading edge.
    static constexpr const char *leadingOverhangProperty = "panelLeadingOverhang";

    /// Takes over the three widgets; `footer` may be null (no footer row). A
    /// footer whose rows have no height shows no footer (nor its hairline).
    PanelShell(QWidget *strip, QWidget *content, QWidget *footer, QWidget *parent = nullptr);
    ~PanelShell() override;

    /// Replaces the page (the old one is deleted once control returns to the event loop).
    void setContent(QWidget *content);
    QWidget *strip() const { return m_strip; }
    QWidget *content() const { return m_content; }
    QWidget *footer() const { return m_footer; }
    bool hasFooter() const { return m_footer != nullptr; }

    /// The insets the host's properties give now.
    PanelInsets insets() const;
    /// The plate's rectangle inside the shell.
    QRectF plateRect() const;
    /// Lays the rows out again (after the host changed its properties).
    void relayout();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVariant hostProperty(const char *name) const;
    double separatorY(int which) const;

    QPointer<QWidget> m_strip;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_footer;
    double m_footerSeparatorY = -1;
};

} // namespace ferrick::hub
