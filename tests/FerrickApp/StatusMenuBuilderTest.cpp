/*
 * Checks the tray menu at two levels: the plain list of entries that StatusMenuBuilder::entries
 * computes from four flags, and the QMenu that a builder fills from such a list. Most tests set
 * what is shown, call rebuild and read the menu back as a list of titles. The others hold on to
 * QAction pointers across rebuilds to check identity, state and ownership, or trigger the items to
 * see which callback runs.
 */
#include "FerrickApp/shell/statusitem/StatusMenuBuilder.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::app;
using ID = StatusMenuBuilder::ID;

namespace {

/// Raw values of the entries, "-" for a separator.
QStringList layoutOf(const QList<StatusMenuBuilder::Entry> &entries)
{
    QStringList names;
    for (const auto &entry : entries) {
        // An entry is a variant, and whatever does not hold an Item is taken as a separator.
        if (const auto *item = std::get_if<StatusMenuBuilder::Item>(&entry))
            names.append(core::rawValue(item->id));
        else
            names.append(QStringLiteral("-"));
    }
    return names;
}

// Reads a built menu in the same notation as layoutOf, "-" for a separator, but with the visible
// titles instead of the raw values.
QStringList titlesOf(const QMenu &menu)
{
    QStringList titles;
    for (const QAction *action : menu.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// The four flags stand in the order in which entries() takes them; layout is the expected list
// joined with spaces.
struct EntriesRow {
    const char *name;
    bool updates;
    bool feedback;
    bool panelStyle;
    bool keepAwake;
    QString layout;
};

class StatusMenuBuilderEntries : public ::testing::TestWithParam<EntriesRow>
{
};

} // namespace

TEST_P(StatusMenuBuilderEntries, SkipsEmptyGroupsWithOneSeparatorBetweenGroups)
{
    const EntriesRow &row = GetParam();
    // Joined into one string, so a failure prints both whole layouts side by side.
    EXPECT_EQ(layoutOf(StatusMenuBuilder::entries(row.updates, row.feedback, row.panelStyle, row.keepAwake))
                  .join(QLatin1Char(' ')),
              row.layout);
}

// The optional entries form two groups: keepAwake with panelStyle, and the update entries with
// sendFeedback. A group appears as soon as one member does, and the updates flag brings two
// entries at once. With nothing optional there are three groups and two separators; with
// everything, five groups and four.
INSTANTIATE_TEST_SUITE_P(
    Parts, StatusMenuBuilderEntries,
    ::testing::Values(
        EntriesRow{"NothingOptional", false, false, false, false,
                   "showOndrel openSettings - startDictation transcribeFile - quit"},
        EntriesRow{"Everything", true, true, true, true,
                   "showOndrel openSettings - startDictation transcribeFile - keepAwake panelStyle - checkForUpdates "
                   "checkAutomatically sendFeedback - quit"},
        EntriesRow{"FeedbackWithoutUpdates", false, true, false, false,
                   "showOndrel openSettings - startDictation transcribeFile - sendFeedback - quit"},
        EntriesRow{"UpdatesWithoutFeedback", true, false, false, false,
                   "showOndrel openSettings - startDictation transcribeFile - checkForUpdates checkAutomatically - quit"},
        EntriesRow{"KeepAwakeAlone", false, false, false, true,
                   "showOndrel openSettings - startDictation transcribeFile - keepAwake - quit"},
        EntriesRow{"PanelStyleAlone", false, false, true, false,
                   "showOndrel openSettings - startDictation transcribeFile - panelStyle - quit"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StatusMenuBuilder, MenuShowsTheTitlesAndShortcutsOfTheListedItems)
{
    // Declared before the builder and so destroyed after it, because the builder only borrows the
    // action.
    QAction keepAwake(QStringLiteral("Keep this computer awake"));
    StatusMenuBuilder builder(StatusMenuBuilder::Actions{});
    EXPECT_EQ(titlesOf(*builder.menu()),
              (QStringList{"Show Ondrel", "Settings\u2026", "-", "Start Dictation", "Transcribe Audio File\u2026", "-",
                           "Quit Ondrel"}));

    // The flags and the borrowed item are all set first, and one rebuild then puts them into the
    // menu.
    builder.setShowsUpdates(true);
    builder.setShowsFeedback(true);
    builder.setShowsPanelStyle(true);
    builder.setKeepAwakeItem(&keepAwake);
    builder.rebuild();
    EXPECT_EQ(titlesOf(*builder.menu()),
              (QStringList{"Show Ondrel", "Settings\u2026", "-", "Start Dictation", "Transcribe Audio File\u2026", "-",
                           "Keep this computer awake", "Panel Style", "-", "Check for Updates\u2026",
                           "Check for Updates Automatically", "Send Feedback\u2026", "-", "Quit Ondrel"}));

    EXPECT_EQ(builder.item(ID::OpenSettings)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(builder.item(ID::Quit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(builder.item(ID::ShowOndrel)->shortcut().isEmpty());

    QMenu *styles = builder.item(ID::PanelStyle)->menu();
    // The submenu is dereferenced right below, so a null one has to end the test here.
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(titlesOf(*styles), (QStringList{"Notch", "Bubble"}));
    const QList<QAction *> choices = builder.panelStyleItems();
    ASSERT_EQ(choices.size(), 2);
    // The data carries the lowercase value that identifies the style, apart from the title shown
    // to the user.
    EXPECT_EQ(choices[0]->data().toString(), QStringLiteral("notch"));
    EXPECT_EQ(choices[1]->data().toString(), QStringLiteral("bubble"));
    EXPECT_TRUE(choices[0]->isCheckable() && choices[1]->isCheckable());

    // There is no rebuild here: the text must change on the item already in the menu, and change
    // back.
    builder.setUpdateAvailable(true);
    EXPECT_EQ(builder.item(ID::CheckForUpdates)->text(), QStringLiteral("Update available\u2026"));
    builder.setUpdateAvailable(false);
    EXPECT_EQ(builder.item(ID::CheckForUpdates)->text(), QStringLiteral("Check for Updates\u2026"));
}

TEST(StatusMenuBuilder, RebuildReusesItemsWithTheirStatesAndLeavesNoStraySeparators)
{
    StatusMenuBuilder builder(StatusMenuBuilder::Actions{});
    QAction *dictation = builder.item(ID::StartDictation);
    // The update entries are not listed yet, but their item already exists, so its state can be
    // set before it is first shown.
    QAction *automatically = builder.item(ID::CheckAutomatically);
    dictation->setText(QStringLiteral("Stop Dictation"));
    dictation->setEnabled(false);
    automatically->setChecked(true);
    builder.panelStyleItems().at(1)->setChecked(true);

    // Shown, hidden, shown again: the middle round takes the optional items out of the menu, and
    // the last one must bring back the same objects. Ending on true also matters for the contains
    // and separator checks below.
    for (const bool shown : {true, false, true}) {
        builder.setShowsUpdates(shown);
        builder.setShowsPanelStyle(shown);
        builder.rebuild();
    }

    EXPECT_EQ(builder.item(ID::StartDictation), dictation);
    EXPECT_EQ(builder.item(ID::CheckAutomatically), automatically);
    EXPECT_EQ(dictation->text(), QStringLiteral("Stop Dictation"));
    EXPECT_FALSE(dictation->isEnabled());
    EXPECT_TRUE(automatically->isChecked());
    EXPECT_TRUE(builder.panelStyleItems().at(1)->isChecked());
    EXPECT_TRUE(builder.menu()->actions().contains(automatically));
    // No keep-awake item is set, but panelStyle alone keeps the third group, so there are still
    // five groups.
    EXPECT_EQ(titlesOf(*builder.menu()).count(QStringLiteral("-")), 4) << "five groups, four separators";
}

TEST(StatusMenuBuilder, KeepAwakeItemIsListedWhileItLivesAndNeverDeletedByTheBuilder)
{
    auto keepAwake = std::make_unique<QAction>(QStringLiteral("Keep this computer awake"));
    // A QPointer turns null when its object is deleted, so it can tell after the inner block
    // whether the builder's destructor took the action with it.
    QPointer<QAction> watched = keepAwake.get();
    {
        StatusMenuBuilder builder(StatusMenuBuilder::Actions{});
        EXPECT_EQ(builder.item(ID::KeepAwake), nullptr);
        builder.setKeepAwakeItem(keepAwake.get());
        builder.rebuild();
        EXPECT_EQ(builder.item(ID::KeepAwake), keepAwake.get());
        EXPECT_TRUE(builder.menu()->actions().contains(keepAwake.get()));
        // A second rebuild clears and refills a menu that already holds the borrowed action,
        // another moment at which it could be deleted.
        builder.rebuild();
    }
    EXPECT_FALSE(watched.isNull()) << "the builder deleted an item it does not own";

    StatusMenuBuilder builder(StatusMenuBuilder::Actions{});
    builder.setKeepAwakeItem(keepAwake.get());
    builder.rebuild();
    // The owner deletes the action while the menu still lists it. The builder must notice this by
    // itself, since setKeepAwakeItem is not called again with null.
    keepAwake.reset();
    builder.rebuild();
    EXPECT_EQ(builder.item(ID::KeepAwake), nullptr);
    // The group's separator goes along with its only item, which leaves the same seven entries as
    // in a new menu.
    EXPECT_EQ(titlesOf(*builder.menu()).join(QLatin1Char('|')),
              QStringLiteral("Show Ondrel|Settings\u2026|-|Start Dictation|Transcribe Audio File\u2026|-|Quit Ondrel"));
}

TEST(StatusMenuBuilder, EachItemCallsItsAction)
{
    // Both lists are captured by reference, so they are declared before the builder that ends up
    // holding the callbacks.
    QStringList called;
    QList<QAction *> senders;
    StatusMenuBuilder::Actions actions;
    actions.showOndrel = [&] { called << "showOndrel"; };
    actions.openSettings = [&] { called << "openSettings"; };
    actions.startDictation = [&] { called << "startDictation"; };
    actions.transcribeFile = [&] { called << "transcribeFile"; };
    actions.selectPanelStyle = [&](QAction *sender) {
        called << "selectPanelStyle";
        senders << sender;
    };
    actions.checkForUpdates = [&] { called << "checkForUpdates"; };
    actions.checkAutomatically = [&](QAction *sender) {
        called << "checkAutomatically";
        senders << sender;
    };
    actions.sendFeedback = [&] { called << "sendFeedback"; };
    actions.quit = [&] { called << "quit"; };
    StatusMenuBuilder builder(std::move(actions));

    for (const ID id : core::allCases<ID>()) {
        // No keep-awake action was handed in, so item() gives null for this id.
        if (id == ID::KeepAwake)
            continue;
        // Nothing optional is switched on here, so this also triggers items that the menu does not
        // list.
        builder.item(id)->trigger();
    }
    builder.panelStyleItems().at(1)->trigger();

    // The order follows the ids. PanelStyle was triggered too but adds no call, as it only opens
    // the submenu; selectPanelStyle comes last, from the choice triggered after the loop.
    EXPECT_EQ(called, (QStringList{"showOndrel", "openSettings", "startDictation", "transcribeFile", "checkForUpdates",
                                   "checkAutomatically", "sendFeedback", "quit", "selectPanelStyle"}));
    // The two callbacks that take a sender must get the very item that was triggered, for panel
    // styles the choice and not its parent entry.
    EXPECT_EQ(senders, (QList<QAction *>{builder.item(ID::CheckAutomatically), builder.panelStyleItems().at(1)}));
}

// With no callbacks set, a trigger must simply return. There is nothing to compare, so reaching
// the end is the check.
TEST(StatusMenuBuilder, EmptyActionsDoNothing)
{
    StatusMenuBuilder builder(StatusMenuBuilder::Actions{});
    for (const ID id : core::allCases<ID>())
        if (QAction *action = builder.item(id))
            action->trigger();
    builder.panelStyleItems().at(0)->trigger();
    SUCCEED();
}
