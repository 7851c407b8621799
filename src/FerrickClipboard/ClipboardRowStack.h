#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace ferrick::clipboard {

/// The clipboard tab's list body: its items (section labels and rows) top
/// to bottom, each as high as its size hint and as wide as the stack. When
/// the list changes while the tab is shown, items kept from before slide
/// from where they are drawn to their new places on the list spring, and new
/// ones report their way in. Positions only: the owner makes and deletes the
/// items. Main thread only.
class ClipboardRowStack final : public QWidget
{
    Q_OBJECT

public:
    struct Item {
        /// Identifies the item across changes (a row's item identifier).
        QString key;
        QWidget *widget = nullptr;
    };

    explicit ClipboardRowStack(QWidget *parent = nullptr);
    ~ClipboardRowStack() override;

    void setPadding(int top, int bottom);
    void setSpacing(int spacing);

    /// The new items in order (they become children of the stack and are
    /// shown). With `animate`, kept items slide and new ones come in through
    /// `onEnter`; without, everything is placed at once. Items left out are
    /// forgotten, not deleted.
    void setItems(const std::vector<Item> &items, bool animate);
    /// How far an item new in the last change has come in, 0 … 1.
    std::function<void(QWidget *, double)> onEnter;

    /// The slide (its current time is the time since the change; tests step it).
    QVariantAnimation *motion() const { return m_motion; }
    /// Ends a running slide at once.
    void finishMotion();
    /// Where an item is drawn now (its final place once the slide has ended).
    int drawnY(const QWidget *widget) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placed {
        QString key;
        QPointer<QWidget> widget;
        double fromY = 0;
        double toY = 0;
        int height = 0;
        bool entering = false;
        /// An item still coming in when the list changed again goes on from here.
        double enteredBefore = 0;
    };

    double settled() const;
    double currentY(const Placed &item) const;
    double enterProgress(const Placed &item) const;
    void place();

    std::vector<Placed> m_items;
    int m_top = 0;
    int m_bottom = 0;
    int m_spacing = 0;
    int m_height = 0;
    QVariantAnimation *m_motion = nullptr;
};

} // namespace ferrick::clipboard
