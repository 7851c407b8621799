#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ferrick::design {

/// A card that groups content on a surface: the `surface` colour, a frame
/// line in the style's frame ink and width, clipped to the style's `lg`
/// shape, with the medium shadow in styles that use shadows. Content goes
/// into `contentLayout()` (vertical, spacing 6, 12 points of padding).
///
/// The content is clipped to the card's shape too: whatever reaches into a
/// rounded or chamfered corner is cut off there, and the frame line lies over
/// it. Widgets belong in `contentLayout()` or on its parent widget, the face.
class DSCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr int spacing = 6;

    explicit DSCard(QWidget *parent = nullptr);
    ~DSCard() override;

    QVBoxLayout *contentLayout() const { return m_layout; }
    /// Adds a widget to the content.
    void addWidget(QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QWidget *m_face;
    QVBoxLayout *m_layout;
};

} // namespace ferrick::design
