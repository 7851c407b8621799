// Clipboard history in the running Ondrel: what another program copies becomes
// a row of its kind in the history database within the poll, and a click on
// the notch opens the hub panel.
#include "PrivateDesktopTest.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

struct CopyRow {
    const char *name;
    const char *target; ///< the one target xclip offers
    const char *kind;   ///< the row's kind in the history
};

void PrintTo(const CopyRow &row, std::ostream *out)
{
    *out << row.name;
}

class OndrelClipboard : public PrivateDesktopTest, public ::testing::WithParamInterface<CopyRow>
{
protected:
    /// The kinds of the history's rows, newest first ("" when unreadable).
    QStringList historyKinds()
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-readonly"), desktop().ondrelDataDirectory() + QStringLiteral("/clipboard.db"),
                      QStringLiteral("SELECT kind FROM clipboard_items ORDER BY created_at DESC;")});
        if (!sqlite.waitForFinished(10000))
            return {};
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    /// Re-reads the history until it has a row of `kind`, or the deadline passes.
    bool waitForRowOfKind(const QString &kind)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (historyKinds().contains(kind))
                return true;
            // The capture polls once a second; re-reading more often gains nothing.
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
};

TEST_P(OndrelClipboard, ACopyInAnotherProgramBecomesARowOfItsKind)
{
    const CopyRow &row = GetParam();
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline))
        << windows().describeAll().toStdString();

    const QString content = desktop().rootPath() + QStringLiteral("/copied");
    if (QString::fromLatin1(row.kind) == QStringLiteral("image")) {
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(content, "PNG"));
    } else {
        QFile file(content);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString::fromLatin1(row.kind) == QStringLiteral("file_url") ? "file:///etc/hostname\n"
                                                                                : "copied on the private desktop");
    }
    QString error;
    // -quiet keeps xclip in front, serving the copy until the desktop ends it.
    const auto xclip = desktop().startProgram(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
         QString::fromLatin1(row.target), QStringLiteral("-i"), content},
        QStringLiteral("xclip"), {}, &error);
    ASSERT_TRUE(xclip) << error.toStdString();
    EXPECT_TRUE(waitForRowOfKind(QString::fromLatin1(row.kind))) << historyKinds().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Copies, OndrelClipboard,
                         ::testing::Values(CopyRow{"Text", "UTF8_STRING", "text"},
                                           CopyRow{"Image", "image/png", "image"},
                                           CopyRow{"FileList", "text/uri-list", "file_url"}),
                         [](const ::testing::TestParamInfo<CopyRow> &info) { return std::string(info.param.name); });

class OndrelHubPanel : public PrivateDesktopTest
{
};

TEST_F(OndrelHubPanel, AClickOnTheNotchOpensThePanel)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();

    input().clickAt(notch->geometry.center());
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    saveScreenshot(QStringLiteral("panel"));
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
}

} // namespace

} // namespace ferrick::e2e
