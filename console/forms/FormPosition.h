#pragma once
// Where the program's dialogs appear.
class QWidget;

namespace zt {

// Places a dialog once its controls are laid out: first made at least as large as its controls
// need (minimumSizeHint, which grows with the font; a fixed size grows with it), then centred
// on the screen it is on (the primary screen before it is shown).
void CenterOnScreen(QWidget* form);
// The first step alone: minimum and current size raised to minimumSizeHint.
void KeepMinimumHint(QWidget* form);

} // namespace zt
