/*
 * Holds the fixed table of feature rows and picks those to show. The table is built on the first
 * request and shared from then on, with its figures filled in from the constants below, so a
 * changed constant changes the sentence too. Filtering copies the matching rows and keeps the
 * table's order, leaving the shared table untouched.
 */
#include "FerrickHub/OverviewFeatureList.h"

namespace ferrick::hub {

namespace {

// The focus timer's standard cycle: 25 minutes of work, a 300 s short rest, a
// 900 s long rest after every 4 works.
constexpr int standardWorkMinutes = 25;
// Kept in seconds but shown in minutes: 300 / 60 gives 5 and 900 / 60 gives 15. The division is on
// integers, so 330 would also read as 5; keep these to whole minutes.
constexpr int standardShortRestSeconds = 300;
constexpr int standardLongRestSeconds = 900;
constexpr int standardWorksPerSet = 4;
// The clipboard history's size and its pin limit.
constexpr int clipboardHistoryCount = 50;
constexpr int clipboardPinLimit = 20;

const QStringList &permissionNames()
{
    static const QStringList names{QStringLiteral("Accessibility"),    QStringLiteral("Screen Recording"),
                                   QStringLiteral("Input Monitoring"), QStringLiteral("Microphone"),
                                   QStringLiteral("Calendar"),         QStringLiteral("Audio Recording")};
    return names;
}

std::vector<OverviewFeature> buildFeatures()
{
    // Each arg() fills the lowest-numbered marker still left, so the calls must stay in the order
    // %1 to %4. The sentence comes out with 25, 5, 15 and 4.
    const QString cycle = QStringLiteral("Work and break cycles: %1 minutes of work, a %2-minute break, and a %3-minute "
                                         "break after every %4 works; skip a break, or stop after one.")
                              .arg(standardWorkMinutes)
                              .arg(standardShortRestSeconds / 60)
                              .arg(standardLongRestSeconds / 60)
                              .arg(standardWorksPerSet);
    const QString history = QStringLiteral("Your last %1 copies, searchable; pin up to %2 to keep them.")
                                .arg(clipboardHistoryCount)
                                .arg(clipboardPinLimit);
    const QString permissions = OverviewFeatureList::naturalList(permissionNames())
                                + QStringLiteral(": whether each is granted, what it is for, and a button to ask for it.");
    // The order of these entries is the order of the rows on screen, because visible() keeps it.
    return {
        {HubTab::Focus,
         {QStringLiteral("Today's calendar events."), QStringLiteral("A Pomodoro timer to start, pause and reset."),
          cycle}},
        {HubTab::Notes,
         {QStringLiteral("A running note that autosaves as you type — nothing to lose by closing the panel.")}},
        {HubTab::Dictation,
         {QStringLiteral("Speak instead of type, in any app, with a shortcut you press."),
          QStringLiteral("A history of what you said, if you turn it on.")}},
        {HubTab::Clipboard, {history, QStringLiteral("Copies from known password managers are left out.")}},
        {HubTab::Media, {QStringLiteral("See and control whatever is playing without switching apps.")}},
        {HubTab::Audio,
         {QStringLiteral("Choose the output device."),
          QStringLiteral("Set volume, mute and output for each app that is playing sound.")}},
        {HubTab::Shelf,
         {QStringLiteral(
             "Drag a file here to hold it, then drag it out anywhere else — a shelf, not a folder.")}},
        {HubTab::Keyboard,
         {QStringLiteral("Switch the keyboard layout from here or with a shortcut."),
          QStringLiteral("The optional Auto-switch (English↔Russian) switches the next word when you type in the "
                         "wrong layout.")}},
        {HubTab::Previews,
         {QStringLiteral("Hover a Dock icon to see that app's windows before you switch to it (switch it on here)."),
          QStringLiteral("Hold Alt and press Tab to see every open window.")}},
        {HubTab::Permissions, {permissions}},
    };
}

} // namespace

const std::vector<OverviewFeature> &OverviewFeatureList::features()
{
    // A function-local static is initialised once, on the first call, and the returned reference
    // stays valid until the program exits.
    static const std::vector<OverviewFeature> table = buildFeatures();
    return table;
}

std::vector<OverviewFeature> OverviewFeatureList::visible(const HubModuleSet &off, const HubPanelFeatures &present)
{
    std::vector<OverviewFeature> result;
    for (const OverviewFeature &feature : features()) {
        if (!HubTabs::isPresent(feature.tab, present))
            continue;
        // A tab that belongs to no module cannot be switched off, so for it the presence test
        // above decides alone.
        const auto owner = HubTabs::module(feature.tab);
        if (!owner || off.count(*owner) == 0)
            result.push_back(feature);
    }
    return result;
}

QString OverviewFeatureList::naturalList(const QStringList &items)
{
    if (items.isEmpty())
        return {};
    if (items.size() == 1)
        return items.first();
    // For a, b and c, mid() takes the first two, which join to "a, b" before " and c" is added. A
    // single item would come out as " and a", which is why it returns earlier.
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

} // namespace ferrick::hub
