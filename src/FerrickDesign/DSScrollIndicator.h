#pragma once

#include <QColor>
#include <QObject>

class QAbstractScrollArea;

namespace ferrick::design {

/// The design's thin scroll indicator (`dsScrollIndicator`): the vertical
/// scroll bar of a scroll area drawn as a handle `width` points wide with
/// round ends in the muted text ink of the design environment, on no track
/// and without arrow buttons. The bar keeps a clear `gutter` before its
/// handle: while it shows, the area's content ends that far from the handle,
/// so the trailing controls of a row never touch or pass under it. It follows
/// changes of the environment. Lives as a child of the scroll area.
class DSScrollIndicator final : public QObject
{
    Q_OBJECT

public:
    static constexpr int width = 6;
    /// The clear space between the content and the handle.
    static constexpr int gutter = 6;

    explicit DSScrollIndicator(QAbstractScrollArea *area);
    ~DSScrollIndicator() override;

    /// The handle's colour as drawn now.
    QColor handleColor() const { return m_handle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QAbstractScrollArea *m_area;
    QColor m_handle;
};

} // namespace ferrick::design
