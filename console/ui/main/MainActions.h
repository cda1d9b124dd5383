#pragma once
// Every command of the main window in one table: name, caption, hint, glyph, whether it
// ticks, its shortcut, and whether a later unit (pages, design mode, custom sets, connecting)
// gives it a rule and a handler. The menus, toolbars and pop-up menus are lists of these
// names, so the layout reads like the window.
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace zt {

enum class TActionOwner {
    Window,  // run by the main window itself
    Seam,    // disabled until the unit that owns it gives a rule and connects it
    Alarms,  // the alarms view's command, bound when the window is first shown
};

struct TMainActionInfo {
    std::string_view Name;
    std::string_view Caption;
    std::string_view Hint;
    int Glyph;               // index in the main image list; -1 none
    bool Checkable = false;
    std::string_view Shortcut = {};
    TActionOwner Owner = TActionOwner::Window;
};

// Enable rules by action name; a command of a feature without a rule stays disabled.
using TActionRules = std::map<std::string, std::function<bool()>, std::less<>>;

std::span<const TMainActionInfo> MainActions();
// Null when there is no such action.
const TMainActionInfo* FindMainAction(std::string_view name);

// A menu line: an action name, "-" for a separator, ">Caption" opens a submenu and "<" ends
// it. Alarm commands are named by their alarms-view action ("alarm:actEditAlarm").
struct TMenuInfo {
    std::string_view Caption;
    std::span<const std::string_view> Items;
};
std::span<const TMenuInfo> MainMenus();
std::span<const std::string_view> VisualToolbarItems();
// The alarms toolbar: "alarm:add" is the drop-down button of the three add commands.
std::span<const std::string_view> AlarmsToolbarItems();
std::span<const std::string_view> PagesPopupItems();
std::span<const std::string_view> CustomPagesPopupItems();
std::span<const std::string_view> ComponentDesignPopupItems();
std::span<const std::string_view> ComponentNonDesignPopupItems();

// The texts of the Reshow commands.
extern const char* const ReshowAllText;
extern const char* const ReshowConnectionsText;
extern const char* const ReshowAlarmsText;
extern const char* const ReshowMetricPropertiesText;
extern const char* const ReshowThresholdsText;

} // namespace zt
