/*
 * Lays out the welcome's bottom bar from a plan and paints its progress dots and top hairline. The
 * constructor reads the plan once, builds the row from left to right and connects each button to
 * the callback it was given; the bar itself never changes step. Afterwards only the primary
 * button's width is recomputed, when the style or the parent changes.
 */
#include "FerrickWelcomeViews/WelcomeFooter.h"

#include "FerrickWelcomeViews/WelcomeWidgets.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DesignScope.h"

#include <QHBoxLayout>
#include <QPainter>

namespace ferrick::welcome {

namespace {

constexpr int dotSide = 6;
constexpr int dotSpacing = 6;

design::DSTextButton *footerTextButton(const QString &title, QWidget *parent)
{
    // The label is built first because the button takes it in its constructor; wrapping is off so
    // that a title stays on one line.
    auto *label = welcomeText(title, 11, design::DSWeight::regular, design::DSColor::text);
    label->setWordWrap(false);
    auto *button = new design::DSTextButton(design::DSTextButtonSize::Footer, label, parent);
    button->setText(title);
    return button;
}

} // namespace

// MARK: dots

WelcomeProgressDots::WelcomeProgressDots(int count, int current, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_count(std::max(0, count))
    , m_current(current)
{
    setObjectName(QStringLiteral("WelcomeProgressDots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    design::DSKit::setAccessibleValue(this, QAccessible::Graphic, QString());
}

WelcomeProgressDots::~WelcomeProgressDots() = default;

QSize WelcomeProgressDots::sizeHint() const
{
    // Gaps lie only between dots: four dots take 4 * 6 + 3 * 6 = 42 points. Without the test for
    // zero, no dots would give a width of -6.
    return {m_count > 0 ? m_count * dotSide + (m_count - 1) * dotSpacing : 0, dotSide};
}

void WelcomeProgressDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const double top = (height() - dotSide) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        // A current index outside 0 to count - 1 matches no dot, so all are drawn in the secondary
        // colour.
        painter.setBrush(env.themeColor(i == m_current ? design::DSColor::text : design::DSColor::textSecondary));
        painter.drawEllipse(QRectF(i * (dotSide + dotSpacing), top, dotSide, dotSide));
    }
}

// MARK: footer

WelcomeFooter::WelcomeFooter(WelcomeFooterPlan plan, std::function<void()> onBack, std::function<void()> onSkip,
                             std::function<void()> onPrimary, QWidget *parent)
    : QWidget(parent)
    , m_plan(std::move(plan))
{
    setObjectName(QStringLiteral("WelcomeFooter"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    // The hairline takes the top point; the row fills the rest.
    row->setContentsMargins(12, 1, 20, 0);
    row->setSpacing(0);

    m_back = footerTextButton(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("WelcomeBack"));
    const std::optional<int> previous = m_plan.previousStep();
    m_back->setAccessibleName(m_plan.backAccessibilityLabel());
    // A hidden widget normally gives up its space in a layout. Retaining its size keeps the
    // progress from shifting between the first page and the later ones.
    QSizePolicy keepsPlace = m_back->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keepsPlace);
    m_back->setVisible(previous.has_value());
    // The callback is copied into the lambda, so it outlives the constructor's argument, and an
    // empty one makes the click do nothing.
    connect(m_back, &QAbstractButton::clicked, this, [onBack] {
        if (onBack)
            onBack();
    });
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addStretch(1);

    // Exactly one of m_try and m_dots is set here; the other stays null, which is how callers tell
    // the two kinds of page apart.
    if (const auto progress = m_plan.tryProgress()) {
        auto *caption = welcomeText(QStringLiteral("Try it %1 of %2").arg(progress->n).arg(progress->of), 11,
                                    design::DSWeight::regular, design::DSColor::text, this);
        caption->setWordWrap(false);
        caption->setObjectName(QStringLiteral("WelcomeTryProgress"));
        caption->setAccessibleName(m_plan.dotsAccessibilityLabel());
        m_try = caption;
        row->addWidget(caption, 0, Qt::AlignVCenter);
    } else {
        m_dots = new WelcomeProgressDots(int(m_plan.pages.size()), m_plan.position(), m_plan.dotsAccessibilityLabel(),
                                         this);
        row->addWidget(m_dots, 0, Qt::AlignVCenter);
    }

    // Matches the stretch before the progress. The two share the spare width equally, so the
    // progress sits midway between Back and the Skip slot.
    row->addStretch(1);
    row->addSpacing(8);

    // The slot is added with or without a Skip button, since its fixed width is what holds the
    // primary button's place. The stretch inside pushes Skip to the right edge.
    auto *skipSlot = new QWidget(this);
    skipSlot->setFixedWidth(skipSlotWidth);
    auto *skipLayout = new QHBoxLayout(skipSlot);
    skipLayout->setContentsMargins(0, 0, 0, 0);
    skipLayout->addStretch(1);
    if (const auto title = m_plan.skipTitle()) {
        m_skip = footerTextButton(*title, skipSlot);
        m_skip->setObjectName(QStringLiteral("WelcomeSkip"));
        m_skip->setAccessibleName(m_plan.skipAccessibilityLabel());
        connect(m_skip, &QAbstractButton::clicked, this, [onSkip] {
            if (onSkip)
                onSkip();
        });
        skipLayout->addWidget(m_skip, 0, Qt::AlignVCenter);
    } else {
        // An empty slot is only spacing, so assistive technologies should not meet it.
        design::DSKit::setAccessibilityHidden(skipSlot, true);
    }
    row->addWidget(skipSlot, 0, Qt::AlignVCenter);

    m_primary = new design::DSButton(m_plan.primaryTitle(), design::DSButton::Variant::Primary,
                                     design::DSButton::Size::Regular, this);
    m_primary->setObjectName(QStringLiteral("WelcomePrimary"));
    // Needs m_primary to exist, as it sets that button's width.
    fitPrimary();
    m_primary->setAccessibleName(m_plan.primaryAccessibilityLabel());
    connect(m_primary, &QAbstractButton::clicked, this, [onPrimary] {
        if (onPrimary)
            onPrimary();
    });
    row->addWidget(m_primary, 0, Qt::AlignVCenter);
    // Focus given to the footer as a whole lands on the primary button.
    setFocusProxy(m_primary);
}

WelcomeFooter::~WelcomeFooter() = default;

void WelcomeFooter::fitPrimary()
{
    // As wide as "Continue" needs (at least 78), whatever the title, so the
    // button keeps its place on the last page; measured under the footer, in
    // its style's face and case.
    design::DSButton widest(QStringLiteral("Continue"), design::DSButton::Variant::Primary,
                            design::DSButton::Size::Regular, this);
    // The probe is a child of the footer only to take on its style. It must never show, and its
    // destructor takes it out of the footer again on return.
    widest.hide();
    // A hint of 90 gives 90, while a hint of 64 gives 78.
    m_primary->setFixedWidth(std::max(primaryWidth, widest.sizeHint().width()));
}

bool WelcomeFooter::event(QEvent *event)
{
    // Built before it joins the window's design scope, and kept across style changes.
    if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
        fitPrimary();
    // The event is passed on in either case; the refit only comes before the normal handling.
    return QWidget::event(event);
}

void WelcomeFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the one-point strip that the row's top margin leaves free.
    painter.fillRect(QRectF(0, 0, width(), 1),
                     design::DesignScope::environment(this).themeColor(design::DSColor::border));
}

} // namespace ferrick::welcome
