#pragma once

#include "FerrickClipboard/ClipboardRow.h"

#include "FerrickCoreTypes/Signal.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QScrollArea;
class QVBoxLayout;

class QVariantAnimation;

namespace ferrick::design {
class DSEmptyState;
class DSTextField;
} // namespace ferrick::design

namespace ferrick::clipboard {

class ClipboardPanelModel;
class ClipboardPasteBack;
class ClipboardRowStack;
class ClipboardRowView;
class RowDecodeCache;

/// The Clipboard tab of the hub panel: the page header with the slot counter,
/// the search field (which has the keyboard from the moment the tab shows),
/// the notices, the history split into pinned and recent sections, an empty
/// state and the key hint. Return pastes the first listed row into the
/// application the person was in, Escape closes the panel and hands the focus
/// back, a click on a row copies it without pasting. Built each time the tab
/// is shown. While it is shown, each item keeps its row view across changes
/// of the list: rows slide to new places, new ones come in, a pin or unpin
/// springs the row's pinned look. Main thread only.
class ClipboardPanelView final : public QWidget
{
    Q_OBJECT

public:
    enum class SectionKind { Pinned, Recent };

    /// `onDismiss` closes the hub panel. The model, paste-back and cache must
    /// outlive the view.
    ClipboardPanelView(ClipboardPanelModel &model, ClipboardPasteBack &pasteBack, RowDecodeCache &thumbnails,
                       const QString &title, std::function<void()> onDismiss, QWidget *parent = nullptr);
    ~ClipboardPanelView() override;

    /// The section label standing before the row at `index`, if any.
    static std::optional<SectionKind> sectionHeader(const std::vector<ClipboardRow> &rows, int index);
    /// The empty state's message for a search text (kept as typed).
    static QString emptyMessage(const QString &query);
    /// The items of a row's menu ("Copy again", …), in order; a divider is "-".
    static QStringList menuTitles(const ClipboardRow &row);

    design::DSTextField *searchField() const { return m_search; }
    const QList<ClipboardRowView *> &rowViews() const { return m_rowViews; }
    /// The texts of the notices shown, in order.
    QStringList noticeTexts() const;
    /// The empty state, when shown.
    design::DSEmptyState *emptyState() const { return m_empty; }
    /// Puts the keyboard focus into the search field.
    void focusSearch();
    /// Return: pastes the first listed row; while the rows for the search
    /// text are on their way, the first row of their answer when it comes.
    void pasteFirst();
    /// Escape: closes the panel and hands the focus back.
    void dismissAndReturnFocus();
    /// The menu of a row (for the menu button and a secondary click).
    QMenu *makeRowMenu(const ClipboardRow &row, QWidget *parent);
    /// The rows' staggered entrance each time the tab shows (its current
    /// time is the time since then; tests step it).
    QVariantAnimation *entranceAnimation() const { return m_entranceAnimation; }
    /// The list body (its slide is the list's motion; tests step it).
    ClipboardRowStack *rowStack() const { return m_stack; }
    QScrollArea *scrollArea() const { return m_scroll; }
    /// The search field's accent outline and glyph, 0 … 1, following its focus.
    double searchFocusProgress() const;
    QVariantAnimation *searchFocusAnimation() const { return m_searchFocusAnimation; }
    /// The coming or going of the notice with this text (owned by the notice,
    /// which is as high as it has come in); none when it is not there.
    QVariantAnimation *noticeTransition(const QString &text) const;
    /// Ends every running transition of the page at once: the entrance, the
    /// list's slide, notices, the search outline and the rows' pin springs.
    void finishMotion();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void updateNotices();
    ClipboardRowView *makeRow(const ClipboardRow &row);
    void dropRows();
    void applyEntrance();
    void copyAgain(const QUuid &id);

    ClipboardPanelModel &m_model;
    ClipboardPasteBack &m_pasteBack;
    RowDecodeCache &m_thumbnails;
    std::function<void()> m_onDismiss;
    design::DSTextField *m_search = nullptr;
    QWidget *m_notices = nullptr;
    QVBoxLayout *m_noticeLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    ClipboardRowStack *m_stack = nullptr;
    /// Section labels (each in its inset) by kind and place among the labels.
    QHash<QString, QWidget *> m_labels;
    /// Notices shown or still going, in their order on the page.
    QList<QPointer<QWidget>> m_noticeViews;
    QVariantAnimation *m_searchFocusAnimation = nullptr;
    QWidget *m_searchGlyph = nullptr;
    QWidget *m_searchOutline = nullptr;
    design::DSEmptyState *m_empty = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QList<ClipboardRowView *> m_rowViews;
    std::vector<ClipboardRow> m_shownRows;
    QStringList m_shownNotices;
    core::Subscription m_modelSubscription;
    QVariantAnimation *m_entranceAnimation = nullptr;
};

} // namespace ferrick::clipboard
