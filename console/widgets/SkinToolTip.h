#pragma once
// The console's tool tips: a pale yellow face, black text, a grey border. The main window's skin
// carries the rule for its own parts; the page canvas is outside the skin, so a page widget that
// shows a tip gives the rule to the widget the tip is shown for.
namespace zt {

inline constexpr char kToolTipStyleSheet[] =
    "QToolTip { background: #FFFFE1; color: black; border: 1px solid #808080; font-weight: normal; }";

} // namespace zt
