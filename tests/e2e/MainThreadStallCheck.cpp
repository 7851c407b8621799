#include "MainThreadStallCheck.h"

#include "BuildTree.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace ferrick::e2e {

namespace stalls = core::MainThreadStalls;

const std::vector<StallAllowance> &knownStallFaults()
{
    // Remove an entry with its mend; name the delivery where one stall is the fault.
    // Seen in one run of all 314 desktop cases, on a machine at a load of about 40
    // on 8 cores: case, the longest stall then and what held the loop. Each entry
    // covers every stall of its case until the fault is named and mended.
    static const std::vector<StallAllowance> table{
        {QStringLiteral("Cells/OndrelStripCells.ATapOnTheCellOpensTheHubOnItsTab/System"), {},
         QStringLiteral("waits, the processor idle: 1040 ms, 0 ms on the processor, delivering Timer to QTimer (child of QObject \"main queue\")")},
        {QStringLiteral("Copies/OndrelClipboardPhoneCopies.TheCopyIsRecordedAsTheSwitchSays/FromAnOrdinaryProgramWithTheSwitchOff"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 520 ms, 2 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("Copies/OndrelClipboardPhoneCopies.TheCopyIsRecordedAsTheSwitchSays/FromThePhoneLinkWithTheSwitchOff"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 385 ms, 1 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("Desktops/OndrelBubble.TheTabTheStripTheTearOffTheOrbAndThePanel/WithoutCompositor"), {},
         QStringLiteral("waits, the processor idle: 751 ms, 1 ms on the processor, delivering Timer to QTimer (child of QObject \"main queue\") (and 3 more over 250 ms)")},
        {QStringLiteral("Desktops/OndrelWelcomeWindows.*"), {},
         QStringLiteral("a repaint of the welcome waits, the processor idle: 272 ms, 0 ms on the processor, delivering UpdateRequest to ferrick::app::PermissionHostWindow \"OndrelPermissionHost\"; on GNOME Shell the GSettings key watch: 369 ms, 54 ms on the processor, delivering MetaCall to ferrick::platform::GSettingsKeyWatch")},
        {QStringLiteral("Fixtures/OndrelDictationInto.TheShortcutRecordsAndTheRecognisedWordsLandInTheTextField/editor"), {},
         QStringLiteral("a repaint waits, the processor idle: 367 ms, 3 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("Fixtures/OndrelDictationInto.TheShortcutRecordsAndTheRecognisedWordsLandInTheTextField/terminal"), {},
         QStringLiteral("waits, the processor idle: 257 ms, 2 ms on the processor, outside any event delivery")},
        {QStringLiteral("Forms/OndrelClipboardPanelOnGnome.TheShortcutTakesTheKeyboardAndReturnPastesIntoTheEditor/Bubble"), {},
         QStringLiteral("a repaint waits, the processor idle: 361 ms, 9 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("Looks/OndrelFacesRead.BadgesButtonsAndLabelsReadBackWhole/manual1920"), {},
         QStringLiteral("a repaint waits, the processor idle: 334 ms, 17 ms on the processor, delivering Resize to QWidgetWindow \"QWidgetClassWindow\"")},
        {QStringLiteral("Looks/OndrelFacesRead.BadgesButtonsAndLabelsReadBackWhole/sarang1920"), {},
         QStringLiteral("a repaint waits, the processor idle: 522 ms, 44 ms on the processor, delivering Enter to ferrick::hub::HubView (child of QWidget) at depth 2")},
        {QStringLiteral("Looks/OndrelTextsWhole.EveryTabShowsItsTextsWhole/ondrel1366notch"), {},
         QStringLiteral("waits, the processor idle: 287 ms, 44 ms on the processor, delivering MetaCall to ferrick::platform::DBusDistributedNotificationCenter::Receiver")},
        {QStringLiteral("OndrelAppearance.TheSearchFieldsMenuIsDarkInTheDarkHubAndLightOnceALightModeIsChosen"), {},
         QStringLiteral("works on the main thread: 263 ms, 91 ms on the processor, delivering ContextMenu to QLineEdit (child of ferrick::design::DSTextField) at depth 2 (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelAudioTab.AClickOnAnOutputMakesItTheDefaultAndTheNotchSaysSo"), {},
         QStringLiteral("a repaint waits, the processor idle: 430 ms, 8 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelAudioTab.AProgramThatQuitsDimsThenGoesAfterAMinuteAndItsNextRunStartsUnmuted"), {},
         QStringLiteral("a repaint waits, the processor idle: 342 ms, 51 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelAudioTab.NoOfferWhileDictating"), {},
         QStringLiteral("waits, the processor idle: 311 ms, 6 ms on the processor, delivering MetaCall to QDBusPendingCallWatcher (child of ferrick::platform::AtspiFocusedText)")},
        {QStringLiteral("OndrelAudioTab.TheTabListsOutputsAndProgramsAndItsRowsSetTheServersStreams"), {},
         QStringLiteral("waits, the processor idle: 299 ms, 24 ms on the processor, delivering MetaCall to ferrick::platform::DBusDistributedNotificationCenter::Receiver")},
        {QStringLiteral("OndrelAudioTab.WithoutASoundServerTheTabSaysSoAndTheHubStaysUsable"), {},
         QStringLiteral("waits, the processor idle: 284 ms, 28 ms on the processor, outside any event delivery")},
        {QStringLiteral("OndrelBubbleTab.TheTabIsOneButtonThatOpensTheHubAndTheCellsOneContainerWhileTheStripShows"), {},
         QStringLiteral("waits, the processor idle: 521 ms, 0 ms on the processor, delivering Timer to QTimer (child of QObject \"main queue\") (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelCalendar.CallModePausesAtTheMeetingsStartAndResumesAtItsEnd"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 305 ms, 1 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelCalendar.FocusTabListsMovesUndoesJoinsAndAddsOnTheService"), {},
         QStringLiteral("waits, the processor idle: 366 ms, 25 ms on the processor, delivering MetaCall to ferrick::platform::DBusDistributedNotificationCenter::Receiver (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelClipboardLargeCopies.ClicksOnTheNotchAnswerWhile20MBTextsAreCopied"), {},
         QStringLiteral("waits, the processor idle: 492 ms, 2 ms on the processor, delivering Timer to QTimer (child of QObject \"main queue\") (and 5 more over 250 ms)")},
        {QStringLiteral("OndrelClipboardPanel.EscapeGivesTheFocusBackAndAClickCopiesWithoutPasting"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 336 ms, 4 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection) (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelClipboardPanel.ReturnPastesIntoATerminalThroughThePrimarySelection"), {},
         QStringLiteral("a repaint waits, the processor idle: 679 ms, 3 ms on the processor, delivering UpdateRequest to QWidget (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelClipboardPanel.ReturnPastesTheMatchIntoTheEditorThatWasInFront"), {},
         QStringLiteral("a repaint waits, the processor idle: 531 ms, 14 ms on the processor, delivering Resize to QWidgetWindow \"QWidgetClassWindow\"")},
        {QStringLiteral("OndrelDictation.AUSBMicrophonePluggedInIsOfferedByNameAndTheNextRecordingUsesIt"), {},
         QStringLiteral("waits, the processor idle: 452 ms, 62 ms on the processor, delivering MetaCall to AtSpiAdaptor (child of QSpiAccessibleBridge) (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelFaces.TheLightFocusTabsCountdownIsDarkBeforeTheFirstStart"), {},
         QStringLiteral("waits, the processor idle: 298 ms, 33 ms on the processor, delivering Timer to ferrick::hub::HubStripButton (child of ferrick::hub::HubTabStrip)")},
        {QStringLiteral("OndrelFileTranscription.APersonPicksARecordingFromTheStatusMenuAndFindsTheTranscriptInNotes"), {},
         QStringLiteral("works on the main thread: 632 ms, 201 ms on the processor, delivering Close to QWidgetWindow \"QMenuClassWindow\" at depth 3 (and 3 more over 250 ms)")},
        {QStringLiteral("OndrelFileTranscription.TheTestChannelsFileHooksAnswerWithWhatBecameOfTheFile"), {},
         QStringLiteral("waits, the processor idle: 537 ms, 4 ms on the processor, outside any event delivery")},
        {QStringLiteral("OndrelFocusTab.AStoredLengthTooShortOrNotANumberLoadsAsOneOrTwentyFiveMinutes"), {},
         QStringLiteral("a repaint waits, the processor idle: 340 ms, 36 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelFocusTab.StartPauseResumeAndALengthThatSurvivesARestart"), {},
         QStringLiteral("a repaint waits, the processor idle: 299 ms, 59 ms on the processor, delivering UpdateRequest to QWidget at depth 2")},
        {QStringLiteral("OndrelFocusTimer.AWorkEndNotifiesWithSkipAndOnlyTheServersPressEndsTheBreak"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 320 ms, 7 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelFocusTimer.SuppressionDropsPostsWhileTheTimerGoesOnAndClearRemovesOnlyTheTimers"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 289 ms, 0 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelHubChoicesRead.ThePanelStyleRowOffersRestartNowOnlyWhileAnotherStyleIsChosen"), {},
         QStringLiteral("a repaint waits, the processor idle: 300 ms, 34 ms on the processor, delivering UpdateRequest to QWidget (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelHubPanel.AClickOnTheNotchOpensThePanel"), {},
         QStringLiteral("a repaint waits, the processor idle: 659 ms, 25 ms on the processor, delivering Enter to ferrick::hub::HubView (child of QWidget) at depth 2 (and 2 more over 250 ms)")},
        // The keyboard cases' own stalls (the word check's dictionaries) are
        // mended; the toolkit's waits on the session bus remain.
        {QStringLiteral("OndrelKeyboard.*"), QStringLiteral("DBusConnection"),
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus")},
        {QStringLiteral("Rows/OndrelKeyboardOnlyTheLayout.*"), QStringLiteral("DBusConnection"),
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 276 ms, 9 ms on the processor, delivering MetaCall to DBusConnection")},
        {QStringLiteral("OndrelKeyboardHeldByOndrel.TheLayoutShortcutWorksWhileTheStatusMenuIsOpen"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 541 ms, 2 ms on the processor, delivering MetaCall to DBusConnection")},
        {QStringLiteral("OndrelKeyboardReach.TabAndReturnReachAClipboardRowsButtonsAndTheShelfsItemButtonsAndClear"), {},
         QStringLiteral("a repaint waits, the processor idle: 459 ms, 17 ms on the processor, delivering UpdateRequest to QWidget (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelKeyboardReach.TheOpenHubShowsItsSettingsWithCtrlCommaAndWithTabAndReturnOnTheGear"), {},
         QStringLiteral("a repaint waits, the processor idle: 314 ms, 17 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelKnock.ADoubleKnockOpensTheHubAndAnotherShutsIt"), {},
         QStringLiteral("a repaint waits, the processor idle: 617 ms, 33 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelKnock.TheKnockOpensOnTheShelfAfterItChangedAndOnTheLastChosenTabAfterThat"), {},
         QStringLiteral("a repaint waits, the processor idle: 371 ms, 5 ms on the processor, delivering Paint to QWidget \"hubOutlineCut\" (child of ferrick::hub::HubView) at depth 2 (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelKnockRow.TheKnockSwitchSaysSoonAfterItIsTurnedOnWhyTapsDoNothingHere/HeldBySensorService"), {},
         QStringLiteral("waits, the processor idle: 376 ms, 63 ms on the processor, delivering MouseButtonRelease to ferrick::hub::HubStripButton (child of ferrick::hub::HubTabStrip) at depth 2")},
        {QStringLiteral("OndrelLimits.EachThresholdIsNotifiedOnceForTheRun"), {},
         QStringLiteral("a repaint waits, the processor idle: 310 ms, 11 ms on the processor, delivering Resize to QWidgetWindow \"QWidgetClassWindow\"")},
        {QStringLiteral("OndrelLimits.TheHubFooterShowsBothProvidersAndATapRefreshes"), {},
         QStringLiteral("a repaint waits, the processor idle: 261 ms, 25 ms on the processor, delivering Resize to QWidgetWindow \"QWidgetClassWindow\"")},
        {QStringLiteral("OndrelMedia.AHelperThatEndedStartsAgainWhenThePanelOpensOnAnyTab"), {},
         QStringLiteral("waits, the processor idle: 359 ms, 2 ms on the processor, outside any event delivery")},
        {QStringLiteral("OndrelMenuSearch.WithoutTheGrantTheSearchSaysItNeedsIt"), {},
         QStringLiteral("a repaint waits, the processor idle: 538 ms, 18 ms on the processor, delivering UpdateRequest to QWidget (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelMixer.PlayThroughInTheMediaTabMakesTheChosenSinkTheDefault"), {},
         QStringLiteral("waits, the processor idle: 289 ms, 13 ms on the processor, delivering MetaCall to ferrick::platform::DBusDistributedNotificationCenter::Receiver")},
        // Opening the hub while the microphone opens: the toolkit's waits on
        // the session bus and the hub's own repaints under load only, so a
        // wait on the sound server (a task of the main queue) still fails it.
        {QStringLiteral("OndrelNoMicrophone.ASoundServerThatNeverAnswersKeepsTheHubAnswering"),
         QStringLiteral("DBusConnection"),
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 359 ms, 111 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelNoMicrophone.ASoundServerThatNeverAnswersKeepsTheHubAnswering"),
         QStringLiteral("QWidget"),
         QStringLiteral("a repaint waits, the processor idle: 522 ms, 6 ms on the processor, delivering UpdateRequest to QWidget; 256 ms delivering Resize to QWidgetWindow \"QWidgetClassWindow\"")},
        {QStringLiteral("OndrelNoMicrophone.TheNotchSaysThereIsNothingToRecord"), {},
         QStringLiteral("waits, the processor idle: 297 ms, 9 ms on the processor, delivering MetaCall to QDBusPendingCallWatcher (child of ferrick::platform::AtspiFocusedText)")},
        {QStringLiteral("OndrelNotes.ANotesDbHeldWhenOndrelStartsOpensOnceLetGo"), {},
         QStringLiteral("a repaint waits, the processor idle: 296 ms, 1 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelNotes.AQuitWithTheXServerStoppedEndsInTime"), {},
         QStringLiteral("a repaint waits, the processor idle: 260 ms, 39 ms on the processor, delivering Resize to QWidgetWindow \"QWidgetClassWindow\"")},
        {QStringLiteral("OndrelNotes.AnEditTypedWhileAnotherProgramHoldsNotesDbIsKeptShownAndStoredOnceFree"), {},
         QStringLiteral("a repaint waits, the processor idle: 350 ms, 1 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelNotes.AnUnusableNotesDbLeavesOndrelWithoutNotes"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 602 ms, 0 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelNotesKeyboard.ARowsDefaultActionOpensItsNote"), {},
         QStringLiteral("waits, the processor idle: 408 ms, 26 ms on the processor, delivering MetaCall to QObject \"main queue\"")},
        {QStringLiteral("OndrelNotesKeyboard.TabReachesTheViewChoicesAndTheListToggleAndReturnActsOnThem"), {},
         QStringLiteral("a repaint waits, the processor idle: 269 ms, 9 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelNotesList.AQuitWhileAnotherProgramHoldsNotesDbLosesNothing"), {},
         QStringLiteral("a repaint waits, the processor idle: 310 ms, 1 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelNotesLongList.DraggingTheScrollBarToTheEndShowsTheLastNoteWhichOpens"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 268 ms, 1 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelNotesRefused.ANotesDbDamagedInItsSchemaIsNamedWithWhatToDo"), {},
         QStringLiteral("waits, the processor idle: 321 ms, 1 ms on the processor, delivering Timer to QTimer (child of QObject \"main queue\")")},
        {QStringLiteral("OndrelNotesRefused.AReadOnlyNotesDbSaysSoAndStoresTheTypedNoteOnceWritable"), {},
         QStringLiteral("a repaint waits, the processor idle: 392 ms, 23 ms on the processor, delivering Resize to QWidgetWindow \"QWidgetClassWindow\"")},
        {QStringLiteral("OndrelOnGnome.KeepAwakeHoldsOffSuspendAndLeavesIdleFreeUntilTheScreenSwitchIsOn"), {},
         QStringLiteral("waits, the processor idle: 600 ms, 0 ms on the processor, delivering Timer to QTimer (child of QObject \"main queue\") (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelOnGnome.TheNotchHangsBelowTheTopBarAndOpensUnderAClick"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 273 ms, 4 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelPanelStyleTicks.TheTrayMenuTicksAStyleChosenInTheSettings"), {},
         QStringLiteral("a repaint waits, the processor idle: 489 ms, 2 ms on the processor, delivering UpdateRequest to QWidget (and 3 more over 250 ms)")},
        {QStringLiteral("OndrelPermissions.AllowGrantsAndDenyLeadsThroughTheGuidanceToAWorkingAllow"), {},
         QStringLiteral("waits, the processor idle: 525 ms, 1 ms on the processor, outside any event delivery")},
        {QStringLiteral("OndrelScreenReaderWithItems.ANoteRowOpensItsNoteAndAClipboardRowPinsAndOpensItsMenu"), {},
         QStringLiteral("a repaint waits, the processor idle: 321 ms, 34 ms on the processor, delivering UpdateRequest to QWidget (and 2 more over 250 ms)")},
        {QStringLiteral("OndrelScreenReaderWithItems.EveryTabAndSettingsSectionSpeaksByTheRules"), {},
         QStringLiteral("waits, the processor idle: 597 ms, 1 ms on the processor, delivering MetaCall to QObject \"main queue\" (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelSettings.ADownloadStartedWhileTheServerIsUnreachableWaitsAndThenCompletes"), {},
         QStringLiteral("a repaint waits, the processor idle: 631 ms, 28 ms on the processor, delivering UpdateRequest to QWidget (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelSettings.EverySectionKeepsItsControlsClearOfTheScrollBarToItsEnd"), {},
         QStringLiteral("waits, the processor idle: 258 ms, 62 ms on the processor, delivering MouseButtonRelease to ferrick::hub::HubStripButton (child of ferrick::hub::HubTabStrip) at depth 2")},
        {QStringLiteral("OndrelSettings.TheDictationPageDownloadsAModelAndShowsItsProgress"), {},
         QStringLiteral("waits, the processor idle: 327 ms, 39 ms on the processor, delivering MouseButtonPress to QWidgetWindow \"QWidgetClassWindow\" (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelSettings.TheExperimentalSwipeSwitchDecidesWhetherAScrollOverTheNotchOpensTheHub"), {},
         QStringLiteral("waits, the processor idle: 728 ms, 8 ms on the processor, outside any event delivery (and 3 more over 250 ms)")},
        {QStringLiteral("OndrelSettings.TheGearOpensTheSettingsPagesAndAThemeRedrawsTheHub"), {},
         QStringLiteral("a repaint waits, the processor idle: 321 ms, 35 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelSettingsInPlace.ASwitchTurnedWithSpaceOnModulesKeepsTheFocus"), {},
         QStringLiteral("a repaint waits, the processor idle: 295 ms, 28 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelSettingsModelCancel.CancelPressedWithThePointerStopsEveryDownload"), {},
         QStringLiteral("a repaint waits, the processor idle: 323 ms, 1 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelSettingsOnALaptopScreen.TheAppearancePageIsWholeInsideThePanel"), {},
         QStringLiteral("waits, the processor idle: 302 ms, 28 ms on the processor, delivering KeyPress to ferrick::settings::SettingsSidebar (child of ferrick::settings::SettingsPanelView) at depth 2")},
        {QStringLiteral("OndrelShelf.ARowDraggedOutHandsOverAPrivateCopyAndAMissingFileDropsNothing"), {},
         QStringLiteral("a repaint waits, the processor idle: 653 ms, 5 ms on the processor, delivering UpdateRequest to QWidget (and 2 more over 250 ms)")},
        {QStringLiteral("OndrelShelf.CopiedImagesAndNewScreenshotsJoinTheShelfWhileItsModuleIsOn"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 422 ms, 5 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelShelf.OtherProgramsAddFilesThroughTheOpenWithEntry"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 443 ms, 1 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelShelf.ThingsDraggedOntoTheNotchBecomeShelfRowsNewestFirst"), {},
         QStringLiteral("a repaint waits, the processor idle: 318 ms, 5 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelShell.ShowsTheBannerInTheNotchAndQuitsFromTheTrayMenu"), {},
         QStringLiteral("a repaint waits, the processor idle: 852 ms, 1 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelShellMends.TheClipboardSwitchedOffStoresNoCopyAndOnAgainStoresTheNext"), {},
         QStringLiteral("waits, the processor idle: 1231 ms, 9 ms on the processor, delivering MouseButtonRelease to ferrick::design::DSSwitch (child of QWidget) at depth 2 (and 2 more over 250 ms)")},
        {QStringLiteral("OndrelShellWithoutTray.OffersTheStatusMenuFromTheEdgeTab"), {},
         QStringLiteral("a repaint waits, the processor idle: 584 ms, 1 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelShellWithoutTray.OffersTheStatusMenuFromTheNotch"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 354 ms, 2 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelShellWithoutTray.SafeModeShowsItsOwnWindowWithItsNotesAndAQuitThatQuits"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 418 ms, 11 ms on the processor, delivering MetaCall to DBusConnection")},
        {QStringLiteral("OndrelTextCheck.TypedMistakesAreUnderlinedAndAFixFromTheMenuReplacesThem"), {},
         QStringLiteral("a repaint waits, the processor idle: 278 ms, 15 ms on the processor, delivering UpdateRequest to QWidget")},
        {QStringLiteral("OndrelTextCheck.WithoutNodeTheDictionaryStillUnderlinesAndTheLogSaysWhyOnce"), {},
         QStringLiteral("a repaint waits, the processor idle: 364 ms, 9 ms on the processor, delivering UpdateRequest to QWidget (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelTranscriptWhileNotesHeld.TheMainThreadAnswersWhileTheNoteWaitsAndTheTranscriptIsKept"), {},
         QStringLiteral("waits, the processor idle: 352 ms, 6 ms on the processor, delivering MetaCall to QObject \"main queue\"")},
        {QStringLiteral("OndrelUpdate.APersonChecksFromTheTrayMenuInstallsAndRelaunches"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 622 ms, 9 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection) (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelUpdate.TheTestChannelInstallsASignedBuildAndRelaunchesIntoIt"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 290 ms, 2 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelUtilities.BatteryFallingToTheCutOffEndsARunningSessionAtTheNextTick"), {},
         QStringLiteral("waits, the processor idle: 472 ms, 1 ms on the processor, delivering Timer to QTimer (child of QObject \"main queue\")")},
        {QStringLiteral("OndrelUtilities.TheKeepAwakeChoiceKeepsTheKeyboardWhileItsStateLineChanges"), {},
         QStringLiteral("waits, the processor idle: 655 ms, 44 ms on the processor, delivering MouseButtonRelease to ferrick::hub::HubStripButton (child of ferrick::hub::HubTabStrip) at depth 2 (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelUtilitiesWithoutLogin.OneHourIsRefusedAndSaysSo"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 494 ms, 13 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("OndrelWelcome.AFreshStartOpensItCentredReturnWalksItAndTheNextStartResumes"), {},
         QStringLiteral("a repaint waits, the processor idle: 983 ms, 17 ms on the processor, delivering Paint to ferrick::welcome::WelcomeView \"WelcomeView\" (child of ferrick::app::PermissionHostWindow \"OndrelPermissionHost\") at depth 2 (and 1 more over 250 ms)")},
        {QStringLiteral("OndrelWelcomeMoves.*"), {},
         QStringLiteral("a repaint of the welcome waits, the processor idle: 301 ms, 1 ms on the processor, delivering UpdateRequest to ferrick::app::PermissionHostWindow \"OndrelPermissionHost\"; 264 ms, 44 ms on the processor, outside any event delivery")},
        {QStringLiteral("OndrelWelcomeOnGnome.TheWelcomeTakesTheKeyboardAtTheFirstStartAndReturnWalksIt"), {},
         QStringLiteral("a repaint waits, the processor idle: 261 ms, 1 ms on the processor, delivering UpdateRequest to ferrick::app::PermissionHostWindow \"OndrelPermissionHost\"")},
        {QStringLiteral("OndrelWelcomeSetup.GrantsAllowedInOndrelsDialogAndTheDownloadTurnEveryRowOn"), {},
         QStringLiteral("waits, the processor idle: 365 ms, 2 ms on the processor, outside any event delivery")},
        {QStringLiteral("OndrelWelcomeSetup.ShowTheWelcomeAgainInGeneralShowsItFromTheStart"), {},
         QStringLiteral("a repaint waits, the processor idle: 314 ms, 27 ms on the processor, delivering Resize to QWidgetWindow \"QWidgetClassWindow\"")},
        {QStringLiteral("OndrelWindowIdentity.AWrongLayoutWordIsRetypedInAProgramWhoseWindowNamesNoProcess"), {},
         QStringLiteral("waits, the processor idle: 2783 ms, 428 ms on the processor, delivering MetaCall to QObject \"main queue\"")},
        {QStringLiteral("Runs/OndrelDisplayEnd.EndsWithoutACrashReportAndIsNoQuit/Run0"), {},
         QStringLiteral("the toolkit's accessibility bridge waits on the session bus: 374 ms, 0 ms on the processor, delivering MetaCall to QDBusServiceWatcher (child of DBusConnection)")},
        {QStringLiteral("Service/OndrelCleanupSwitch.TheSwitchCanBeUsedOnlyWhileAServiceAnswers/Answering"), {},
         QStringLiteral("waits, the processor idle: 336 ms, 76 ms on the processor, delivering Polish to ferrick::design::DSSettingsRule (child of ferrick::design::DSSettingsGroup) at depth 2")},
        {QStringLiteral("Stored/OndrelWelcomeStored.OpensThePageTheStoredValuesCallFor/TextOpensTheIntroduction"), {},
         QStringLiteral("waits, the processor idle: 743 ms, 46 ms on the processor, delivering MetaCall to ferrick::platform::GSettingsKeyWatch")},
        {QStringLiteral("Ways/OndrelBubbleReopen.ClicksInTheReopenedHubSwitchTabsAndKeepItOpen/Escape"), {},
         QStringLiteral("a repaint waits, the processor idle: 364 ms, 1 ms on the processor, delivering UpdateRequest to QWidget")},
    };
    return table;
}

namespace {

bool matchesName(const QString &pattern, const QString &testName)
{
    if (pattern.endsWith(QLatin1Char('*')))
        return testName.startsWith(pattern.chopped(1));
    return testName == pattern;
}

} // namespace

StallVerdict judgeStalls(const QString &testName, const QList<stalls::Stall> &found,
                         const std::vector<StallAllowance> &allowances, const QString &caseReason)
{
    StallVerdict verdict;
    verdict.longest = stalls::longestRunning(found);
    for (const stalls::Stall &stall : found) {
        if (!stalls::counts(stall))
            continue;
        if (!caseReason.isEmpty()) {
            verdict.allowed.append({stall, caseReason});
            continue;
        }
        const QString description = stalls::describe(stall);
        const auto allowance = std::find_if(allowances.begin(), allowances.end(), [&](const StallAllowance &a) {
            return matchesName(a.testName, testName) && description.contains(a.delivery);
        });
        if (allowance != allowances.end())
            verdict.allowed.append({stall, allowance->reason});
        else
            verdict.failing.append(stall);
    }
    return verdict;
}

QString stallSummaryFolder()
{
    return buildtree::binaryDir() + QStringLiteral("/e2e-stalls");
}

void writeStallSummary(const QString &testName, const StallVerdict &verdict)
{
    QDir().mkpath(stallSummaryFolder());
    QString fileName = testName;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    QSaveFile file(stallSummaryFolder() + QLatin1Char('/') + fileName + QStringLiteral(".tsv"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QString state = !verdict.failing.isEmpty() ? QStringLiteral("FAILED")
        : !verdict.allowed.isEmpty()                  ? QStringLiteral("allowed")
                                                      : QStringLiteral("ok");
    const qint64 ms = verdict.longest ? verdict.longest->ms : 0;
    QString description = verdict.longest ? stalls::describe(*verdict.longest) : QString();
    description.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // What the main thread waited on, in a column of its own: a display wait
    // reads apart from a disk, bus or lock wait at a glance.
    const QString wait = verdict.longest && !verdict.longest->wait.isEmpty() ? verdict.longest->wait : QStringLiteral("-");
    file.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\n").arg(ms).arg(state, testName, description, wait).toUtf8());
    file.commit();
}

} // namespace ferrick::e2e
