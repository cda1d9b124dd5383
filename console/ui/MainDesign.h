#pragma once
// The numbers of design mode: the default size of each component kind, the bounds a click
// gives a new component, and which kind each New command chooses.
#include "console/core/Misc.h"

#include <string_view>

namespace zt {

class TFormRegistry;
class TfrmMain;

// The long-lived dialogs design mode opens: the visual property dialogs.
void RegisterDesignForms(TFormRegistry& forms, TfrmMain* main);

struct TFractionBounds {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The default width and height of a new component, as fractions of the page.
struct TFractionSize {
    double Width = 0, Height = 0;
};
TFractionSize DefaultComponentSize(TComponentKind kind);

// A new component of kind centred on the click at (x, y) on a canvas of that size. Nothing is
// limited to the page: a click near an edge gives a component partly outside it.
TFractionBounds NewComponentBounds(TComponentKind kind, int x, int y, int canvasWidth, int canvasHeight);

// The kind a New command ("actNewChart" ...) chooses; ckNone for any other name.
TComponentKind NewCommandKind(std::string_view action);

} // namespace zt
