#pragma once
// The program's faces: the widgets' "Tahoma" and the dialogs' Tahoma 8, with the faces that
// stand in for Tahoma where it is not installed. GUI thread (after QApplication exists).

namespace zt {

// Makes "Tahoma" known to Qt when only an unregistered copy is installed (Debian's fonts-wine)
// and fontconfig's configuration does not reject it, and names its substitutes: Liberation Sans
// (nearly Tahoma's widths), then DejaVu Sans Condensed. Once per process; every later call
// returns at once.
void RegisterWidgetFaces();

// Registers the faces and makes Tahoma 8 the application font, so every dialog is laid out in
// the face its fixed sizes were made for. Called once at start-up (and by the test rigs).
void SetProgramFont();

} // namespace zt
