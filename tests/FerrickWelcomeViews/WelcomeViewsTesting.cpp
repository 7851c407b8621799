/*
 * Gives the welcome tests control over things that otherwise happen by themselves: queued events,
 * timers and permission requests. Rendering puts a widget into a temporary themed window, settles
 * it and takes its picture. The fakes record what they are asked for and wait, until a test ticks
 * the poller or answers a stored completion.
 */
#include "WelcomeViewsTesting.h"

#include "TargetPaths.h"

#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

namespace ferrick::welcome::welcometest {

void settle()
{
    for (int i = 0; i < 4; ++i) {
        // Deferred deletions are sent explicitly, because processEvents() leaves them waiting
        // outside a running event loop. With four rounds, work queued by one round can still be
        // done in the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

QImage render(QWidget &widget, QSize size)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *previousParent = widget.parentWidget();
    layout->addWidget(&widget);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
    host.setPalette(palette);
    if (size.isValid())
        host.resize(size);
    else
        host.adjustSize();
    host.show();
    settle();
    const QImage image = host.grab().toImage();
    host.hide();
    // Adding the widget to the layout made it a child of the host, which would delete it on
    // leaving this function although the caller owns it.
    widget.setParent(previousParent);
    return image;
}

void saveScreenshot(const QImage &image, const QString &name)
{
    const QString directory = QStringLiteral(ONDREL_WELCOME_SCREENSHOT_DIR);
    QDir().mkpath(directory);
    image.save(directory + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// MARK: poller

namespace {

class ManualHandle final : public WelcomePollHandle
{
public:
    explicit ManualHandle(std::shared_ptr<bool> live)
        : m_live(std::move(live))
    {
    }
    ~ManualHandle() override { cancel(); }
    void cancel() override { *m_live = false; }

private:
    std::shared_ptr<bool> m_live;
};

} // namespace

// The interval is ignored: ticks come only from tickAll(), and only while the returned handle is
// kept and not cancelled.
std::unique_ptr<WelcomePollHandle> ManualPoller::every(double, std::function<void()> tick)
{
    auto live = std::make_shared<bool>(true);
    m_entries.push_back({std::move(tick), live});
    return std::make_unique<ManualHandle>(live);
}

void ManualPoller::tickAll()
{
    // Walks a copy, since a tick may call every() and grow the list. The flags are still shared,
    // so an entry cancelled earlier in the round is skipped.
    const std::vector<Entry> entries = m_entries;
    for (const Entry &entry : entries) {
        if (*entry.live)
            entry.tick();
    }
}

int ManualPoller::liveCount() const
{
    int count = 0;
    for (const Entry &entry : m_entries)
        count += *entry.live ? 1 : 0;
    return count;
}

// MARK: permissions

WelcomeSetupModel::Inputs FakePermissions::inputs()
{
    WelcomeSetupModel::Inputs in;
    in.check = [this](permissions::PermissionKind kind) {
        const auto found = states.find(kind);
        // A kind the test has not set counts as not determined.
        return found == states.end() ? permissions::PermissionState::NotDetermined : found->second;
    };
    in.isAvailable = [this](permissions::PermissionKind kind) { return missing.count(kind) == 0; };
    in.request = [this](permissions::PermissionKind kind, WelcomeSetupModel::Completion completion) {
        // Both lists grow together, so a completion has the same index as the kind it answers for.
        requested.push_back(kind);
        completions.push_back(std::move(completion));
    };
    in.isModelInstalled = [this] { return modelReady; };
    in.downloadModel = [this] { ++downloads; };
    in.relaunch = [this] { ++relaunches; };
    in.poller = poller;
    in.now = [this] { return now; };
    return in;
}

std::shared_ptr<WelcomeSetupHolder> FakePermissions::holder()
{
    return std::make_shared<WelcomeSetupHolder>(
        [this](std::vector<WelcomeSetupRow> rows) { return WelcomeSetupModel::make(std::move(rows), inputs()); });
}

} // namespace ferrick::welcome::welcometest
