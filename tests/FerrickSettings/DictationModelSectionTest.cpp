/*
 * Checks the section that lists the dictation models, from its row texts up to its buttons. The
 * first tests call the row functions directly with a model, a download state and an installed
 * flag. The later ones put the section over a real downloader whose transfers are fakes, so a test
 * decides when progress, failure or cancelling happens. A click starts work on the manual queue,
 * settle runs that queue and then Qt's events, and the row is read afterwards. Several tests
 * compare widget pointers, to tell a row that was updated from one that was made anew.
 */
#include "FerrickSettings/DictationModelRows.h"
#include "FerrickSettings/DictationModelSection.h"

#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/ModelTransfer.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

using stt::ModelDownloadState;
using stt::TranscriptionModel;
using stt::TranscriptionModelID;
using stt::WhisperModelID;
using Kind = DictationModelRows::Action::Kind;

// Copies the catalogue's entry for the id. An id the catalogue does not have gives a model with
// that id and otherwise empty or zero fields, so callers need no null check.
TranscriptionModel modelOf(const TranscriptionModelID &id)
{
    for (const TranscriptionModel &model : stt::TranscriptionModelCatalog::all()) {
        if (model.id == id)
            return model;
    }
    return {id, {}, 0, {}};
}

// The cases below use turbo as the offered model and tiny as the retired one. Their sizes come
// from the catalogue, so the expected texts are built from megabytes and not typed in.
const TranscriptionModel turbo = modelOf(TranscriptionModelID(WhisperModelID::LargeV3Turbo));
const TranscriptionModel tiny = modelOf(TranscriptionModelID(WhisperModelID::Tiny));

// MARK: Row texts

struct ActionCase {
    const char *name;
    TranscriptionModel model;
    ModelDownloadState state;
    // Independent of the state: a case may combine an installed file with a failed or a running
    // check.
    bool installed;
    DictationModelRows::Action expected;
};

// Keeps failure messages to the case's name, since GoogleTest would otherwise print the bytes of
// the struct.
void PrintTo(const ActionCase &row, std::ostream *os) { *os << row.name; }

class DictationModelActionTest : public testing::TestWithParam<ActionCase>
{
};

TEST_P(DictationModelActionTest, FollowsTheDownloadStateAndTheInstalledFile)
{
    EXPECT_EQ(DictationModelRows::action(GetParam().model, GetParam().state, GetParam().installed), GetParam().expected);
}

// The download state is looked at before the installed flag: a failed download offers Retry and a
// running check shows "checking" even with the flag set. In the idle state the flag decides
// between Remove and Download, and a retired model without a file gets an empty action.
// Percentages are cut, not rounded: 1023 of 2048 is 49.95 and shows as 49%, and 0 of 0 shows as
// 0%.
INSTANTIATE_TEST_SUITE_P(
    States, DictationModelActionTest,
    testing::Values(
        ActionCase{"NothingReceivedYet", turbo, ModelDownloadState::downloading(0, 0), false,
                   {Kind::Cancel, QStringLiteral("0%"), QStringLiteral("Cancel"),
                    QStringLiteral("Cancel downloading Large v3 Turbo")}},
        ActionCase{"HalfwayCutsTowardZero", turbo, ModelDownloadState::downloading(1023, 2048), false,
                   {Kind::Cancel, QStringLiteral("49%"), QStringLiteral("Cancel"),
                    QStringLiteral("Cancel downloading Large v3 Turbo")}},
        ActionCase{"FailedOffersRetry", turbo, ModelDownloadState::failed(QStringLiteral("The file did not match")),
                   true,
                   {Kind::Retry, QStringLiteral("The file did not match"), QStringLiteral("Retry"),
                    QStringLiteral("Try downloading Large v3 Turbo again")}},
        ActionCase{"Verifying", turbo, ModelDownloadState::verifying(), true, {Kind::Checking, QStringLiteral("checking"), {}, {}}},
        ActionCase{"Unpacking", turbo, ModelDownloadState::unpacking(), false,
                   {Kind::Unpacking, QStringLiteral("unpacking"), {}, {}}},
        ActionCase{"InstalledOffersRemove", turbo, ModelDownloadState::idle(), true,
                   {Kind::Remove, {}, QStringLiteral("Remove"), QStringLiteral("Remove the Large v3 Turbo model")}},
        ActionCase{"OfferedOffersDownload", turbo, ModelDownloadState::idle(), false,
                   {Kind::Download, {}, QStringLiteral("Download"),
                    QStringLiteral("Download the Large v3 Turbo model, ") + QString::number(turbo.megabytes)
                        + QStringLiteral(" megabytes")}},
        ActionCase{"RetiredAndGoneOffersNothing", tiny, ModelDownloadState::idle(), false, {}},
        ActionCase{"RetiredButInstalledCanBeRemoved", tiny, ModelDownloadState::idle(), true,
                   {Kind::Remove, {}, QStringLiteral("Remove"), QStringLiteral("Remove the Tiny model")}}),
    [](const testing::TestParamInfo<ActionCase> &info) { return std::string(info.param.name); });

TEST(DictationModelRowsTest, LabelsCaptionsAndTheNoteAboveTheModels)
{
    EXPECT_EQ(DictationModelRows::label(tiny), QStringLiteral("Tiny \u00b7 ") + QString::number(tiny.megabytes)
                                                  + QStringLiteral(" MB"));
    EXPECT_EQ(DictationModelRows::caption(turbo), turbo.quality);
    // A retired model shows the reason for its retirement where an offered one shows its quality.
    // The dereference relies on the catalogue giving tiny a reason.
    EXPECT_EQ(DictationModelRows::caption(tiny), *stt::TranscriptionModelCatalog::standing(tiny.id).retiredReason);
    // 5 * 100 / 1 = 500: the result is not capped at 100.
    EXPECT_EQ(DictationModelRows::percent(5, 0), 500); // a total of 0 counts as 1
    // The flag beside the text is false when no model was ever chosen and true when a chosen one
    // has gone missing.
    EXPECT_EQ(DictationModelRows::statusNote({stt::ModelResolution::NotChosen{}}),
              (DictationModelRows::Note{QStringLiteral("No model yet \u2014 dictation needs one. Pick a model below and "
                                                       "it downloads once."),
                                        false}));
    EXPECT_EQ(DictationModelRows::statusNote({stt::ModelResolution::Missing{turbo.id}}),
              (DictationModelRows::Note{QStringLiteral("Large v3 Turbo is no longer on this computer. Download it "
                                                       "again, or pick another one."),
                                        true}));
    // A missing model that is also retired cannot be downloaded again, so the text leaves that
    // advice out and points to the offered ones.
    EXPECT_EQ(DictationModelRows::statusNote({stt::ModelResolution::Missing{tiny.id}})->text,
              QStringLiteral("Tiny is no longer on this computer, and it is no longer offered. Pick one of the two "
                             "above."));
}

// MARK: The section over a downloader

/// Transfers that stay open until the test ends them.
class HeldTransfers final : public stt::ModelTransferFactory
{
public:
    struct Held final : stt::ModelTransfer {
        Callbacks callbacks;
        // Taking the callback out before calling it means a transfer ends at most once: a second
        // cancel, or one after the test has ended the transfer itself, finds it empty and does
        // nothing. The callback also runs from a temporary, so it stays alive even if it leads to
        // this object's destruction.
        void cancel() override
        {
            if (callbacks.finished)
                std::exchange(callbacks.finished, {})({Result::Kind::Cancelled, {}});
        }
    };
    // Pointers without ownership, in the order of the starts. Each is valid only as long as
    // whoever called start keeps the transfer, so tests use one only while its download is
    // running.
    std::vector<Held *> started;

    // Ignores both strings and does no work of its own: the transfer stands still until a test
    // calls one of its callbacks.
    std::unique_ptr<stt::ModelTransfer> start(const QString &, const QString &, stt::ModelTransfer::Callbacks callbacks) override
    {
        auto transfer = std::make_unique<Held>();
        transfer->callbacks = std::move(callbacks);
        // The pointer is noted before ownership passes to the caller with the return.
        started.push_back(transfer.get());
        return transfer;
    }
};

// Finds the first button at any depth, and nullptr for a null widget. Tests pass the row's control
// and not the whole row, because the label side holds a button of its own, the one that chooses
// the model.
QAbstractButton *buttonIn(QWidget *row)
{
    return row ? row->findChild<QAbstractButton *>() : nullptr;
}

// Collects the text of each label below the widget, hidden ones included, since findChildren does
// not look at visibility. The widget must not be null.
QStringList textsIn(QWidget *row)
{
    QStringList texts;
    for (const QLabel *label : row->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// The members stand in the order they depend on each other: the clock before the queue, and the
// folder, queue, launcher and transfers before the downloader that the constructor builds from
// them. Destruction runs the other way, so the downloader goes while the things it was given still
// exist.
struct SectionFixture {
    QTemporaryDir data;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    stt::EngineProcessLauncher launcher;
    std::shared_ptr<HeldTransfers> transfers = std::make_shared<HeldTransfers>();
    std::unique_ptr<stt::TranscriptionModelDownloader> downloader;
    // Stands in for the stored choice. The section reads and writes it through the two callbacks
    // in inputs.
    std::optional<TranscriptionModelID> chosen;

    SectionFixture()
    {
        stt::TranscriptionModelDownloader::Options options;
        // The temporary folder starts empty, so no model file is found in it.
        options.dataDirectory = data.path();
        downloader = std::make_unique<stt::TranscriptionModelDownloader>(options, queue, transfers, launcher);
    }

    // The callbacks capture this and the downloader is passed as a bare pointer, so the fixture
    // has to outlive the section. isInstalled is left unset, and tests that need an installed
    // model fill it in.
    DictationModelSection::Inputs inputs()
    {
        DictationModelSection::Inputs in;
        in.downloader = downloader.get();
        in.dataDirectory = data.path();
        in.chosenModel = [this] { return chosen; };
        // Takes an optional because the section also clears the choice, which it does by passing
        // nullopt.
        in.chooseModel = [this](std::optional<TranscriptionModelID> id) { chosen = id; };
        return in;
    }

    void settle()
    {
        // One piece of work may queue another, so the queue is run until a pass finds nothing.
        // Qt's events come after that, so that the section can react to what the downloader has
        // reported by then.
        while (queue.runPending() > 0) {
        }
        QCoreApplication::processEvents();
    }
};

TEST(DictationModelSectionTest, DownloadShowsItsProgressAndCancelGoesBackToDownload)
{
    SectionFixture f;
    DictationModelSection section(f.inputs());
    const QString turboLabel = DictationModelRows::label(turbo);
    EXPECT_EQ(section.noteText(),
              QStringLiteral("No model yet \u2014 dictation needs one. Pick a model below and it downloads once."));
    // Nothing installed: both offered models, no retired block, and no model can be chosen yet.
    ASSERT_EQ(section.rowLabels().size(), 2);
    auto *turboRow = qobject_cast<design::DSSettingsRow *>(section.row(turboLabel));
    ASSERT_NE(turboRow, nullptr);
    // The label side carries the button that chooses the model. It stays disabled here because no
    // file is installed.
    auto *choice = qobject_cast<QAbstractButton *>(turboRow->labelSide()->findChild<QAbstractButton *>());
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(choice->isEnabled());

    QAbstractButton *download = buttonIn(turboRow->control());
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->text(), QStringLiteral("Download"));
    // The click alone is not enough: the transfer appears in started once settle has run the
    // queue.
    download->click();
    f.settle();
    ASSERT_EQ(f.transfers->started.size(), 1u);
    // 512 of 1024 bytes gives the 50% expected below.
    f.transfers->started.front()->callbacks.progress(512, 1024);
    f.settle();
    // The row is looked up again after each settle, so this test makes no claim about whether its
    // widgets are kept.
    turboRow = qobject_cast<design::DSSettingsRow *>(section.row(turboLabel));
    EXPECT_TRUE(textsIn(turboRow->control()).contains(QStringLiteral("50%")));
    QAbstractButton *cancel = buttonIn(turboRow->control());
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->accessibleName(), QStringLiteral("Cancel downloading Large v3 Turbo"));
    cancel->click();
    f.settle();
    // Cancelling ends in idle, not in a failure, which is why the button offers Download and not
    // Retry.
    EXPECT_EQ(f.downloader->state(turbo.id), ModelDownloadState::idle());
    turboRow = qobject_cast<design::DSSettingsRow *>(section.row(turboLabel));
    EXPECT_EQ(buttonIn(turboRow->control())->text(), QStringLiteral("Download"));
}

TEST(DictationModelSectionTest, APressThatSpansProgressTicksCancelsAndTheRowKeepsItsWidgets)
{
    // The progress of a download changes about ten times a second: a press on
    // Cancel held across a few of those changes still cancels, on the same
    // button, and the keyboard stays on the button from Download to Cancel.
    SectionFixture f;
    DictationModelSection section(f.inputs());
    // A hidden widget does not take the keyboard focus, so tests that check hasFocus show the
    // section first.
    section.show();
    const QString turboLabel = DictationModelRows::label(turbo);
    // A QPointer turns null when its widget is deleted, so the checks below can notice a rebuilt
    // row without touching freed memory.
    const QPointer<QWidget> row = section.row(turboLabel);
    ASSERT_TRUE(row);
    const QPointer<QAbstractButton> button = buttonIn(qobject_cast<design::DSSettingsRow *>(row.data())->control());
    ASSERT_TRUE(button);
    button->setFocus();
    button->click();
    f.settle();
    ASSERT_EQ(f.transfers->started.size(), 1u);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(button->hasFocus());

    // Press and release are sent separately because a button clicks only if it receives both. A
    // button replaced in between would never see the release.
    QTest::mousePress(button.data(), Qt::LeftButton, {}, button->rect().center());
    // Three ticks of 10, 20 and 30 percent, each settled while the mouse button is down. The last
    // one leaves "30%" in the row.
    for (qint64 received : {100, 200, 300}) {
        f.transfers->started.front()->callbacks.progress(received, 1000);
        f.settle();
    }
    ASSERT_TRUE(button) << "the button was made anew under the press";
    EXPECT_TRUE(textsIn(row).contains(QStringLiteral("30%")));
    // The centre is taken again at this point, as the button's size may have changed since the
    // press.
    QTest::mouseRelease(button.data(), Qt::LeftButton, {}, button->rect().center());
    f.settle();
    EXPECT_EQ(f.downloader->state(turbo.id), ModelDownloadState::idle());
    // One row widget has served through download, progress and cancel.
    EXPECT_EQ(section.row(turboLabel), row.data());
    EXPECT_EQ(button->text(), QStringLiteral("Download"));
}

TEST(DictationModelSectionTest, AFailureShowsItsNoteOnTheSameRowAndRetryKeepsTheFocus)
{
    SectionFixture f;
    DictationModelSection section(f.inputs());
    section.show();
    const QString turboLabel = DictationModelRows::label(turbo);
    QWidget *row = section.row(turboLabel);
    QAbstractButton *download = buttonIn(qobject_cast<design::DSSettingsRow *>(row)->control());
    ASSERT_NE(download, nullptr);
    download->setFocus();
    download->click();
    f.settle();
    ASSERT_EQ(f.transfers->started.size(), 1u);
    // Ends the transfer the way cancel does, by emptying the callback before calling it, so a
    // later cancel of the same transfer reports nothing more.
    std::exchange(f.transfers->started.front()->callbacks.finished, {})(
        {stt::ModelTransfer::Result::Kind::Failed, QStringLiteral("The connection was reset")});
    f.settle();
    auto *failedRow = qobject_cast<design::DSSettingsRow *>(section.row(turboLabel));
    // The comparison is by pointer: a failure has to be shown on the row that was there before the
    // download.
    ASSERT_EQ(failedRow, row);
    // The message is the row's note, heard with the row's name.
    EXPECT_TRUE(failedRow->labelSide()->accessibleDescription().contains(QStringLiteral("The connection was reset")));
    QAbstractButton *retry = buttonIn(failedRow->control());
    // Retry is the former Download button with a new text, which is how the focus set before the
    // click can still be on it.
    ASSERT_EQ(retry, download);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    EXPECT_TRUE(retry->hasFocus());
}

TEST(DictationModelSectionTest, RemovingAModelMakesTheRowsAnewAndTheFocusStaysOnItsRow)
{
    SectionFixture f;
    f.chosen = turbo.id;
    // The lambda below holds this by reference, so the section gets the new answer the next time
    // it asks.
    bool turboInstalled = true;
    DictationModelSection::Inputs in = f.inputs();
    in.isInstalled = [&](const TranscriptionModelID &id) { return id == turbo.id && turboInstalled; };
    DictationModelSection section(std::move(in));
    section.show();
    f.settle();
    const QString turboLabel = DictationModelRows::label(turbo);
    // If the old row is deleted this becomes null. A bare pointer could by chance equal the new
    // row's address and make the comparison below fail.
    const QPointer<QWidget> before = section.row(turboLabel);
    QAbstractButton *remove = buttonIn(qobject_cast<design::DSSettingsRow *>(before.data())->control());
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(remove->text(), QStringLiteral("Remove"));
    remove->setFocus();
    // Cleared before the click, so that the section finds the model gone whenever it asks during
    // or after the removal.
    turboInstalled = false; // what the downloader's removal does to the files
    remove->click();
    f.settle();
    EXPECT_EQ(f.chosen, std::nullopt) << "a removed model is no longer the chosen one";
    auto *after = qobject_cast<design::DSSettingsRow *>(section.row(turboLabel));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before.data()) << "the rows read the installed state again";
    QAbstractButton *download = buttonIn(after->control());
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->text(), QStringLiteral("Download"));
    // The button is a new widget here, so the focus cannot simply have stayed: the section has to
    // hand it to the new row.
    EXPECT_TRUE(download->hasFocus()) << "the focus stays on the removed model's row";
    EXPECT_EQ(section.noteText(),
              QStringLiteral("No model yet \u2014 dictation needs one. Pick a model below and it downloads once."));
}

TEST(DictationModelSectionTest, TheOwnersInstalledTestDecidesWhatCanBeChosenAndWhatIsReady)
{
    // A model the owner counts as installed though its file is not the
    // catalogue's size (a test build's served model): choosable and ready.
    SectionFixture f;
    f.chosen = turbo.id;
    DictationModelSection::Inputs in = f.inputs();
    // Replaces the look at the files: the data folder is empty, yet turbo counts as installed and
    // the other models do not.
    in.isInstalled = [](const TranscriptionModelID &id) { return id == turbo.id; };
    DictationModelSection section(std::move(in));
    // An empty note means there is nothing to tell: a model is chosen and present.
    EXPECT_EQ(section.noteText(), QString()) << "the chosen model is ready";
    auto *turboRow = qobject_cast<design::DSSettingsRow *>(section.row(DictationModelRows::label(turbo)));
    ASSERT_NE(turboRow, nullptr);
    auto *choice = qobject_cast<QAbstractButton *>(turboRow->labelSide()->findChild<QAbstractButton *>());
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->isEnabled());
    EXPECT_EQ(buttonIn(turboRow->control())->text(), QStringLiteral("Remove"));
}

TEST(DictationModelSectionTest, AChosenRetiredModelThatIsGoneIsListedWithoutAControl)
{
    SectionFixture f;
    // Choosing the retired model is what adds the third row. Without a choice and without its
    // file, only the two offered models are listed.
    f.chosen = tiny.id;
    DictationModelSection section(f.inputs());
    EXPECT_TRUE(section.noteText().endsWith(QStringLiteral(" is no longer offered. Pick one of the two above.")));
    ASSERT_EQ(section.rowLabels().size(), 3);
    auto *tinyRow = qobject_cast<design::DSSettingsRow *>(section.row(DictationModelRows::label(tiny)));
    ASSERT_NE(tinyRow, nullptr);
    // The row functions give an empty action for a retired model that is not installed, and the
    // row then has no control at all, not a disabled one.
    EXPECT_EQ(tinyRow->control(), nullptr);
}

} // namespace
} // namespace ferrick::settings
