#pragma once
// TDesignMode: the main window's design mode, owned by the window. The design display over
// every page, the New commands and the click that creates a component, selection, the
// program's component clipboard (Cut, Copy, Paste, Delete), Snap to Grid, the property dialogs
// of the selected component and the hover text; plus the numbers it works with (default
// sizes, the bounds a click gives, the kind each New command chooses).
//
// Threads: GUI thread only.
#include "console/core/Misc.h"
#include "console/ui/main/MainActions.h"
#include "console/widgets/ComponentClipboard.h"

#include <QCursor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace zt {

class IHolderPort;
class IPagePort;
class TComponentHolder;
class TFormRegistry;
class TLiveConnection;
class TMonTemplateHolder;
class TVirtualTemplate;

// The long-lived dialogs design mode opens: the visual property dialogs, children of parent.
void RegisterDesignForms(TFormRegistry& forms, QWidget* parent);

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

// What design mode sees of its window: the page shown, the tab, the commands, and the window's
// steps an edit takes.
class IDesignWindow {
public:
    // The command of that name; null when none.
    virtual QAction* Action(std::string_view name) const = 0;
    // The page on the canvas; null when none.
    virtual TVirtualTemplate* ShownPage() const = 0;
    virtual bool VisualTabShown() const = 0;
    virtual void RepaintStatusBar() = 0;
    // The status bar's text of the component under the mouse ("N/A": none).
    virtual void ShowHoveredComponent(const std::string& text) = 0;
    // The custom page set of page has changed.
    virtual void MarkCustomPagesModified(IPagePort& page) = 0;
    // Runs edit while the refresh threads of the connections are parked, the window disabled
    // meanwhile; false when the wait was cancelled (edit did not run).
    virtual bool WhileParked(const std::vector<TLiveConnection*>& connections, const std::function<void()>& edit) = 0;
    // The metric properties dialog of a component; false when the program has none.
    virtual bool CanShowMetricProperties() const = 0;
    virtual void ShowMetricProperties(TComponentHolder& component) = 0;

protected:
    ~IDesignWindow() = default;
};

// The window's controls design mode works on.
struct TDesignControls {
    TMonTemplateHolder& Canvas; // thMain, with every page
    QWidget& Cover;             // panBlankOut, laid over CoverArea while the display changes
    QWidget& CoverArea;         // panMainBack
    QMenu& DesignMenu;          // popComponentDesign
    QMenu& RunMenu;             // popComponentNonDesign
    TFormRegistry* Forms;       // the property dialogs; null: none are shown
};

class TDesignMode final {
public:
    TDesignMode(IDesignWindow& window, TDesignControls controls);
    ~TDesignMode();
    TDesignMode(const TDesignMode&) = delete;
    TDesignMode& operator=(const TDesignMode&) = delete;

    // Gives design mode's commands their rules and handlers, and takes the canvas's clicks.
    void Install(TActionRules& rules);

    // The design display over every page: the tick of actDesignMode, off on a package page.
    void actDesignModeExecute();
    // The design display applied again without the cover and without the snap grid (after a
    // page change or a paste).
    void RefreshDesignLooks();
    // Design mode as the current page shows it.
    bool DesignModeShown() const;
    // Snap to Grid on, design mode shown and the shown page custom: the grid is shown there.
    bool SnapGridWanted() const;
    void ApplySnapGrid(bool show);
    // The window is first shown: design mode off, no New kind chosen.
    void Reset();

    // The page canvas's mouse-down (a component's too while a New kind is chosen): with a kind,
    // a new component centred on the click; without, every component deselected.
    void PageMouseDown(int button, int modifiers, int x, int y);
    // A new component on page at those fractions, with the design mode's menu and cursor.
    TComponentHolder& CreateComponentHolder(TVirtualTemplate& page, TComponentKind kind, double left,
                                            double top, double right, double bottom);
    // The New kind chosen (ckNone when none).
    TComponentKind NewComponentType() const { return newComponentType_; }

    // The component that reported itself selected last; null after any deselection (a
    // component being freed deselects itself).
    IHolderPort* SelectedComponent() const { return selectedComponent_; }
    void SetSelectedComponent(IHolderPort* component);
    // The first selected component of the current page in list order; null when none.
    TComponentHolder* FirstSelectedComponent() const;
    void DeselectAllComponents();
    void SelectAllComponents();

    // Copies made by Copy, Cut and Copy Component, waiting for Paste.
    TComponentClipboard& Clipboard() { return clipboard_; }
    // Copy, Cut, Paste and Delete of the selected components. Cut, Paste and Delete change what
    // the refresh threads serve: they run while every thread concerned is parked, and a Cancel
    // of the wait changes nothing.
    void CopyComponents();
    void CutComponents();
    void PasteComponents();
    void DeleteComponents();
    // The property dialogs of the first selected component.
    void ShowVisualProperties();
    void ShowBalloonText();

private:
    // The design display; withCover: under the cover, the snap grid applied again.
    void ApplyDisplay(bool withCover);
    void ApplyDesignLook(TComponentHolder& component, bool design);
    void SetPageCursor(const QCursor& cursor);
    void ShowCover(bool show);
    void DeleteSelected();
    std::vector<TVirtualTemplate*> CanvasPages() const;

    IDesignWindow& window_;
    TDesignControls controls_;
    TComponentKind newComponentType_ = ckNone;
    IHolderPort* selectedComponent_ = nullptr;
    TComponentClipboard clipboard_;
    // The copy in progress belongs to a cut.
    bool cutPending_ = false;
    bool installed_ = false;
    // The canvas's clicks, and the context of the commands' connections.
    QPointer<QObject> canvasFilter_;
};

} // namespace zt
