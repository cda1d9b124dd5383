/*
 * Holds the main window's command table and the name lists that lay out its menus, toolbars and
 * pop-up menus, all as constexpr arrays with static storage. Each accessor hands back a span over
 * one of these arrays, so callers read the data in place for the life of the program.
 * FindMainAction turns a name from a list into its table entry by a linear search. Names that
 * start with "alarm:", separators and submenu markers have no table entry, so a layout builder has
 * to handle them before looking a name up. The Reshow texts are the messages of the Getting
 * Started reset commands.
 */
#include "console/ui/main/MainActions.h"

#include "console/ui/main/MainImages.h"

#include <algorithm>

namespace zt {

namespace {

using O = TActionOwner;

// Entries are aggregates in field order Name, Caption, Hint, Glyph, Checkable, Shortcut, Owner. An
// entry that stops early takes the defaults, so actExit, with four values, is not checkable, has
// no shortcut and is owned by the Window. The checkable entries are Design Mode, Snap to Grid, the
// component creation commands and Select None. The popup variants of Cut and Delete repeat the
// caption, glyph and shortcut under their own names. Names should stay unique, because
// FindMainAction returns the first match and would never reach a later duplicate. No entry here is
// owned by Alarms.
constexpr TMainActionInfo Actions[] = {
    // File
    {"actNewConnection", "Connection...", "New connection", glNewConnection, false, {}, O::Window},
    {"actNewCustomPagesSet", "Custom Pages Set", "New custom pages set", glNewCustomSet, false, {}, O::Seam},
    {"actConnections", "Connections...", "Connections", glConnections, false, {}, O::Window},
    {"actDisconnect", "Disconnect", "Disconnect", glDisconnect, false, {}, O::Seam},
    {"actOpenCustomPages", "Open Custom Pages Set...", "Open custom pages set", glOpen, false, {}, O::Seam},
    {"actCloseCustomPages", "Close Custom Pages Set", "Close custom pages set", glCloseSet, false, {}, O::Seam},
    {"actSaveCustomPages", "Save Custom Pages Set", "Save custom pages set", glSave, false, {}, O::Seam},
    {"actSaveCustomPagesAs", "Save Custom Pages Set As...", "Save custom pages set as", glSaveAs, false, {}, O::Seam},
    {"actExit", "Exit", "Exit", glExit},
    // Edit
    {"actDesignMode", "Design Mode", "Design Mode", glDesignMode, true, {}, O::Seam},
    {"actCut", "Cut", "Cut", glCut, false, "Ctrl+X", O::Seam},
    {"actCopy", "Copy", "Copy", glCopy, false, "Ctrl+C", O::Seam},
    {"actPaste", "Paste", "Paste", glPaste, false, "Ctrl+V", O::Seam},
    {"actDelete", "Delete", "Delete", glDelete, false, "Del", O::Seam},
    {"actSelectAll", "Select All", "Select all", glSelectAll, false, "Ctrl+A", O::Seam},
    {"actCutFromPopup", "Cut", "Cut", glCut, false, "Ctrl+X", O::Seam},
    {"actDeleteFromPopup", "Delete", "Delete", glDelete, false, "Del", O::Seam},
    {"actNewCustomPage", "New Custom Page", "New custom page", glNewPage, false, {}, O::Seam},
    {"actDeleteCustomPage", "Delete Custom Page", "Delete custom page", glDeletePage, false, {}, O::Seam},
    {"actRenameCustomPage", "Rename Custom Page", "Rename custom page", glRenamePage, false, {}, O::Seam},
    {"actMoveCustomPageUp", "Move Page Up", "Move page up", glMoveUp, false, {}, O::Seam},
    {"actMoveCustomPageDown", "Move Page Down", "Move page down", glMoveDown, false, {}, O::Seam},
    {"actPageOptions", "Page Options...", "Page options", glPageOptions, false, {}, O::Seam},
    {"actSnapToGrid", "Snap to Grid", "Snap to grid", glSnapToGrid, true, {}, O::Seam},
    // View
    {"actRefreshPage", "Refresh Selected Page", "Refresh selected page", glRefreshPage, false, {}, O::Seam},
    {"actAlarmReport", "Alarms Report...", "Alarms report", glAlarmReport, false, {}, O::Seam},
    {"actGeneralErrorLog", "General Error Log...", "General error log", glGeneralErrorLog},
    {"actDataRetrievalErrorLog", "Data Retrieval Error Log...", "Data retrieval error log", glDataErrorLog},
    // Component
    {"actNewChart", "Chart", "New Chart", glChart, true, {}, O::Seam},
    {"actNewGrid", "Table", "New Table", glTable, true, {}, O::Seam},
    {"actNewText", "Text", "New Text", glText, true, {}, O::Seam},
    {"actNewList", "List", "New List", glList, true, {}, O::Seam},
    {"actNewContainer", "Container", "New Container", glContainer, true, {}, O::Seam},
    {"actNewGauge", "Gauge", "New Gauge", glGauge, true, {}, O::Seam},
    {"actNewNeedleGauge", "Speedometer", "New Speedometer", glSpeedometer, true, {}, O::Seam},
    {"actNewSpinner", "Spinner", "New Spinner", glSpinner, true, {}, O::Seam},
    {"actNewBouncer", "Bouncer", "New Bouncer", glBouncer, true, {}, O::Seam},
    {"actNewLabel", "Label", "New Label", glLabel, true, {}, O::Seam},
    {"actNewPanel", "Panel", "New Panel", glPanel, true, {}, O::Seam},
    {"actSelectNone", "Select None", "Select none", glSelectNone, true, {}, O::Seam},
    {"actVisualProperties", "Visual Properties...", "Visual properties", glVisualProperties, false, {}, O::Seam},
    {"actMetricProperties", "Metric Properties...", "Metric properties", glMetricProperties, false, {}, O::Seam},
    {"actBalloonText", "Balloon Text...", "Balloon text", glBalloonText, false, {}, O::Seam},
    // Options
    {"actGeneralOptions", "General Options...", "General options", glGeneralOptions},
    {"actInterfaceOptions", "Interface Options...", "Interface options", glInterfaceOptions},
    {"actRefreshIntervals", "Refresh Intervals...", "Refresh intervals", glRefreshIntervals},
    // Packages
    {"actInstallPackages", "Install Package...", "Install package", glInstallPackage},
    {"actConfigureDatasources", "Manage Packages...", "Manage packages", glManagePackages},
    {"actDatasources", "Installed Datasources...", "Installed datasources", glDatasources},
    // Help
    {"actHelp", "Zentharion Help", "Zentharion help", glHelp, false, "F1"},
    {"actReshowGettingStarted", "Reshow All Getting Started Help", "", glReshowHelp},
    {"actReshowGettingStartedConnections", "Reshow Connections Getting Started Help", "", glReshowHelp},
    {"actReshowGettingStartedAlarms", "Reshow Alarms Getting Started Help", "", glReshowHelp},
    {"actReshowGettingStartedMetricProperties", "Reshow Metric Properties Getting Started Help", "", glReshowHelp},
    {"actReshowGettingStartedThresholds", "Reshow Thresholds (Metric Properties) Gettings Started Help", "", glReshowHelp},
    {"actCheckForUpdates", "Check For Updates", "Check for updates", glCheckForUpdates},
    {"actWebTavrelSoftware", "Tavrel Software", "Tavrel Software web site", glWebSite},
    {"actWebFAQ", "Zentharion FAQ", "Zentharion FAQ", glFaq},
    {"actFeedback", "Product Feedback", "Product feedback", glFeedback},
    {"actAbout", "About...", "About Zentharion", glAbout},
};

// The ">New" line opens a submenu holding the two new commands, and "<" closes it before the first
// separator. Every ">" needs a matching "<" in the same list.
constexpr std::string_view FileMenu[] = {
    ">New", "actNewConnection", "actNewCustomPagesSet", "<", "-", "actConnections", "actDisconnect",
    "-", "actOpenCustomPages", "actCloseCustomPages", "-", "actSaveCustomPages",
    "actSaveCustomPagesAs", "-", "actExit"};
// Three submenus, Pages, Alarms Settings and Alarms Log, each closed by its own "<". The "alarm:"
// lines name commands of the alarms view, not entries of Actions.
constexpr std::string_view EditMenu[] = {
    "actDesignMode", "-", "actCut", "actCopy", "actPaste", "actDelete", "actSelectAll", "-",
    ">Pages", "actNewCustomPage", "actDeleteCustomPage", "actRenameCustomPage", "-",
    "actMoveCustomPageUp", "actMoveCustomPageDown", "-", "actPageOptions", "<", "-",
    ">Alarms Settings", "alarm:actAddMetricValueAlarm", "alarm:actAddLostConnectionAlarm",
    "alarm:actAddRestoredConnectionAlarm", "-", "alarm:actEditAlarm", "alarm:actDeleteAlarm", "-",
    "alarm:actAlarmEnabled", "<", ">Alarms Log", "alarm:actDeleteEntry",
    "alarm:actDeleteAllEntries", "<"};
// This Alarms Log submenu has the same caption as the one in the Edit menu but different items,
// and it is a separate submenu. It mixes alarm-view commands with the table's actAlarmReport.
constexpr std::string_view ViewMenu[] = {
    "actRefreshPage", "-", ">Alarms Log", "alarm:actViewPriorityAll", "alarm:actViewPriorityLow",
    "alarm:actViewPriorityMed", "alarm:actViewPriorityHigh", "-", "alarm:actViewHistory", "-",
    "actAlarmReport", "<", "-", "actGeneralErrorLog", "actDataRetrievalErrorLog"};
// The New submenu lists every component creation command, with a separator before Label and Panel.
// Select None and the property commands stay at the top level.
constexpr std::string_view ComponentMenu[] = {
    ">New", "actNewChart", "actNewGrid", "actNewText", "actNewList", "actNewContainer",
    "actNewGauge", "actNewNeedleGauge", "actNewSpinner", "actNewBouncer", "-", "actNewLabel",
    "actNewPanel", "<", "actSelectNone", "-", "actVisualProperties", "actMetricProperties",
    "actBalloonText"};
// Flat lists with no submenus; Packages has no separators either.
constexpr std::string_view OptionsMenu[] = {
    "actGeneralOptions", "actInterfaceOptions", "-", "actRefreshIntervals"};
constexpr std::string_view PackagesMenu[] = {
    "actInstallPackages", "actConfigureDatasources", "actDatasources"};
// Two submenus, Getting Started Help and Web. Each Reshow command shares glyph glReshowHelp in the
// table.
constexpr std::string_view HelpMenu[] = {
    "actHelp", ">Getting Started Help", "actReshowGettingStarted", "-",
    "actReshowGettingStartedConnections", "actReshowGettingStartedAlarms",
    "actReshowGettingStartedMetricProperties", "actReshowGettingStartedThresholds", "<", "-",
    ">Web", "actCheckForUpdates", "-", "actWebTavrelSoftware", "actWebFAQ", "actFeedback", "<",
    "-", "actAbout"};

// Each caption marks its mnemonic letter with '&', as Qt menus expect. MainMenus returns the menus
// in this array's order.
constexpr TMenuInfo Menus[] = {
    {"&File", FileMenu},       {"&Edit", EditMenu},         {"&View", ViewMenu},
    {"&Component", ComponentMenu}, {"&Options", OptionsMenu}, {"&Packages", PackagesMenu},
    {"&Help", HelpMenu},
};

// Only table names and separators, with no submenu markers. Every name here resolves through
// FindMainAction.
constexpr std::string_view VisualToolbar[] = {
    "actConnections", "actDisconnect", "-", "actDesignMode", "-", "actRefreshPage", "-",
    "actNewCustomPage", "actDeleteCustomPage", "actRenameCustomPage", "-", "actCut", "actCopy",
    "actPaste", "actDelete", "-", "actSelectNone", "actNewChart", "actNewGrid", "actNewText",
    "actNewList", "actNewContainer", "actNewGauge", "actNewNeedleGauge", "actNewSpinner",
    "actNewBouncer", "actNewLabel", "actNewPanel"};
// Starts with the same actConnections entry as the visual toolbar. All the other command entries
// come from the alarms view.
constexpr std::string_view AlarmsToolbar[] = {
    "actConnections", "-", "alarm:add", "alarm:actEditAlarm", "alarm:actDeleteAlarm", "-",
    "alarm:actViewPriorityAll", "alarm:actViewPriorityLow", "alarm:actViewPriorityMed",
    "alarm:actViewPriorityHigh", "-", "alarm:actViewHistory"};
// A single command with no separators.
constexpr std::string_view PagesPopup[] = {"actDisconnect"};
constexpr std::string_view CustomPagesPopup[] = {
    "actNewCustomPagesSet", "actSaveCustomPages", "actCloseCustomPages", "-", "actNewCustomPage",
    "actDeleteCustomPage", "actRenameCustomPage", "-", "actMoveCustomPageUp",
    "actMoveCustomPageDown", "-", "actPageOptions"};
// Cut and Delete use their popup entries, while Copy, Paste and Select All reuse the main entries.
constexpr std::string_view ComponentDesignPopup[] = {
    "actVisualProperties", "actMetricProperties", "actBalloonText", "-", "actCutFromPopup",
    "actCopy", "actPaste", "actDeleteFromPopup", "actSelectAll"};

} // namespace

// The span points into the static array itself, so it stays valid after the call and never needs
// freeing.
std::span<const TMainActionInfo> MainActions() { return Actions; }

const TMainActionInfo* FindMainAction(std::string_view name) {
    // Compares the string contents of the views, one entry at a time in table order, and stops at
    // the first equal name.
    const auto* it = std::find_if(std::begin(Actions), std::end(Actions),
                                  [&](const TMainActionInfo& a) { return a.Name == name; });
    // Null for any name not in the table, which includes "alarm:" names, "-" and submenu markers.
    return it == std::end(Actions) ? nullptr : it;
}

std::span<const TMenuInfo> MainMenus() { return Menus; }
std::span<const std::string_view> VisualToolbarItems() { return VisualToolbar; }
std::span<const std::string_view> AlarmsToolbarItems() { return AlarmsToolbar; }
std::span<const std::string_view> PagesPopupItems() { return PagesPopup; }
std::span<const std::string_view> CustomPagesPopupItems() { return CustomPagesPopup; }
std::span<const std::string_view> ComponentDesignPopupItems() { return ComponentDesignPopup; }
// An empty span, so this pop-up has no items.
std::span<const std::string_view> ComponentNonDesignPopupItems() { return {}; }

// Line breaks are written as "\r\n". A break inside the second sentence keeps each displayed line
// short.
const char* const ReshowAllText =
    "All the Getting Started help has been reset.\r\n\r\nNext time you enter a section of the "
    "application that has Getting\r\nStarted help, it will be displayed.";
const char* const ReshowConnectionsText =
    "The Getting Started help for connections has been reset.\r\n\r\nNext time you enter the "
    "connections dialog, the Getting Started help\r\nwill be displayed.";
const char* const ReshowAlarmsText =
    "The Getting Started help for alarms has been reset.\r\n\r\nNext time you enter the alarms "
    "section, the Getting Started help\r\nwill be displayed.";
const char* const ReshowMetricPropertiesText =
    "The Getting Started help for metric properties has been reset.\r\n\r\nNext time you enter "
    "the metric properties dialog, the Getting Started help\r\nwill be displayed.";
const char* const ReshowThresholdsText =
    "The Getting Started help for thresholds has been reset.\r\n\r\nNext time you enter the "
    "metric properties dialog to edit a threshold, the Getting Started help\r\nwill be "
    "displayed.";

} // namespace zt
