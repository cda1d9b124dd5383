#pragma once
// Where the program's dialogs appear.
class QWidget;

namespace zt {

// Centres the window on the screen it is on (the primary screen before it is shown).
void CenterOnScreen(QWidget* form);

} // namespace zt
