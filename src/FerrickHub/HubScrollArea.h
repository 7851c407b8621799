#pragma once

#include <QScrollArea>

namespace ferrick::hub {

/// The vertical scroll view of hub pages: no frame, no horizontal bar, the
/// page drawn on the panel's plate, a thin scroll indicator in the muted ink
/// of the design environment, and the design's edge fades with end air.
class HubScrollArea final : public QScrollArea
{
    Q_OBJECT

public:
    explicit HubScrollArea(QWidget *parent = nullptr);
    ~HubScrollArea() override;

    /// Shows `page` (taken over) without a fill of its own.
    void setPage(QWidget *page);

protected:
    bool event(QEvent *event) override;

private:
    void applyDesign();
};

} // namespace ferrick::hub
