#pragma once

#include "FerrickWelcome/WelcomeFooterPlan.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace ferrick::design {
class DSButton;
class DSTextButton;
} // namespace ferrick::design

namespace ferrick::welcome {

/// The progress of the welcome's non-try-it pages: one 6-point dot per page,
/// 6 points apart, the current one in the primary text colour and the others
/// in the secondary one. One accessibility element (an image) with `label`.
class WelcomeProgressDots final : public QWidget
{
    Q_OBJECT

public:
    WelcomeProgressDots(int count, int current, const QString &label, QWidget *parent = nullptr);
    ~WelcomeProgressDots() override;

    int count() const { return m_count; }
    int current() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_current;
};

/// The welcome's bottom bar, drawn from its plan: a hairline, then Back
/// (hidden on the first page but keeping its place), the progress (dots, or
/// "Try it n of m" on the try-it pages), Skip in a fixed 104-point slot (empty
/// on the last page, so the primary button never moves) and the primary
/// Continue or Done, 78 points wide. 52 points high. The window content
/// decides what the actions do and binds Return to the primary button.
class WelcomeFooter final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barHeight = 52;
    static constexpr int skipSlotWidth = 104;
    static constexpr int primaryWidth = 78;

    WelcomeFooter(WelcomeFooterPlan plan, std::function<void()> onBack, std::function<void()> onSkip,
                  std::function<void()> onPrimary, QWidget *parent = nullptr);
    ~WelcomeFooter() override;

    const WelcomeFooterPlan &plan() const { return m_plan; }
    design::DSTextButton *backButton() const { return m_back; }
    /// Null when the plan has no Skip.
    design::DSTextButton *skipButton() const { return m_skip; }
    design::DSButton *primaryButton() const { return m_primary; }
    /// The dots; null on a try-it page.
    WelcomeProgressDots *dots() const { return m_dots; }
    /// The "Try it n of m" caption; null off the try-it pages.
    QWidget *tryProgress() const { return m_try; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    WelcomeFooterPlan m_plan;
    design::DSTextButton *m_back = nullptr;
    design::DSTextButton *m_skip = nullptr;
    design::DSButton *m_primary = nullptr;
    /// Gives the primary button the width "Continue" takes in the face and
    /// case it is drawn in now.
    void fitPrimary();
    WelcomeProgressDots *m_dots = nullptr;
    QWidget *m_try = nullptr;
};

} // namespace ferrick::welcome
