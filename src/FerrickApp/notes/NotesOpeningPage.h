#pragma once

#include "FerrickApp/notes/NotesOpening.h"
#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace ferrick::app {

/// The Notes tab while notes.db is not open: says what stops it and what to
/// do, follows each new try, and becomes the Notes tab itself once the notes
/// open (the tab is built into it, so the person need not leave and come back).
class NotesOpeningPage final : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        /// Where opening stands; none once the notes are open.
        std::function<std::optional<NotesOpening>()> state;
        /// Calls the action after each change of the state.
        std::function<core::Subscription(std::function<void()>)> observe;
        /// Builds the Notes tab; called once the notes are open.
        std::function<QWidget *()> makeTab;
    };

    explicit NotesOpeningPage(Inputs inputs, QWidget *parent = nullptr);
    ~NotesOpeningPage() override;

    QString titleShown() const;
    QString detailShown() const;
    /// The Notes tab once built; null before.
    QWidget *tab() const { return m_tab; }

protected:
    bool event(QEvent *event) override;

private:
    void refresh();
    void applyDesign();

    Inputs m_inputs;
    QVBoxLayout *m_layout;
    QWidget *m_message;
    QLabel *m_title;
    QLabel *m_detail;
    QWidget *m_tab = nullptr;
    core::Subscription m_subscription;
};

} // namespace ferrick::app
