#pragma once

#include <QScrollArea>

namespace ferrick::hub {

/// The vertical scroll view of hub pages: no frame, no horizontal bar, the
/// page drawn on the panel's plate, the design's thin scroll indicator and
/// its edge fades with end air.
class HubScrollArea final : public QScrollArea
{
    Q_OBJECT

public:
    explicit HubScrollArea(QWidget *parent = nullptr);
    ~HubScrollArea() override;

    /// Shows `page` (taken over) without a fill of its own.
    void setPage(QWidget *page);
};

} // namespace ferrick::hub
