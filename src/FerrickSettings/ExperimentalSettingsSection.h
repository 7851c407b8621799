#pragma once

#include <QWidget>

#include <functional>

namespace ferrick::design {
class DSSettingsToggleRow;
}
namespace ferrick::hub {
class NotchSwipeGestureSettings;
}

namespace ferrick::settings {

/// The Experimental page: one group of the switches features offer as
/// experimental, in a fixed order (knocks on the casing, the swipe that opens the notch, the
/// spelling check in notes, the shelf's options, the Now Playing reader). It
/// keeps nothing: each switch writes through its feature's object. A feature
/// that does not exist in this process leaves its rows out. Main thread only.
class ExperimentalSettingsSection final : public QWidget
{
    Q_OBJECT

public:
    /// Builds one feature's block of rows (a row, or an untitled group of them).
    using RowsBuilder = std::function<QWidget *()>;

    struct Inputs {
        RowsBuilder chassisTapRows;
        /// Null in a process launched with the bubble: the swipe opens only the notch.
        hub::NotchSwipeGestureSettings *swipeGestureSettings = nullptr;
        RowsBuilder textCheckRows;
        RowsBuilder shelfRows;
        RowsBuilder mediaReaderRows;

        /// Whether any row would be shown (the section is offered only then).
        bool hasRows() const;
    };

    static inline const QString swipeTitle = QStringLiteral("Swipe down on the notch to open");

    explicit ExperimentalSettingsSection(Inputs inputs, QWidget *parent = nullptr);
    ~ExperimentalSettingsSection() override;

    /// The swipe switch, or null when the process has none.
    design::DSSettingsToggleRow *swipeRow() const { return m_swipeRow; }

private:
    design::DSSettingsToggleRow *m_swipeRow = nullptr;
};

} // namespace ferrick::settings
