#pragma once
// TCustomPageSets: the main window's custom page sets, owned by the window. Each set is a tree
// of pages a user builds from components of any live connections, one root of tvCustom, kept
// in a pages file of his choosing: creating, opening, saving and closing sets, the list of open
// sets with their files, the marks of unsaved changes and the save questions that follow from
// them, and the sets closed with a connection.
//
// Threads: GUI thread only.
#include "console/core/Misc.h"
#include "console/ui/main/GraphicsMisc.h"
#include "console/ui/main/MainActions.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zt {

class IPagePort;
class TFormRegistry;
class TLiveConnection;
class TMonTemplateHolder;
class TVirtualTemplate;

// What the custom page sets see of their window: the commands, the connection screen, and the
// page trees' steps a set takes (a new set's root, a set's branch deleted).
class ICustomSetsWindow {
public:
    // The command of that name; null when none.
    virtual QAction* Action(std::string_view name) const = 0;
    virtual bool VisualTabShown() const = 0;
    virtual bool Closing() const = 0;
    virtual TConnectionScreenState ConnectionScreenState() const = 0;
    virtual void ShowConnectionScreen(TConnectionScreenState state, const std::string& text) = 0;
    virtual void HideConnectionScreen() = 0;
    // Design mode switched on, as its command does.
    virtual void SwitchDesignModeOn() = 0;
    // A new page: asRoot, a new root of tvCustom (listed here through AddNewSet), selected and
    // its name opened for editing. Null when none was made.
    virtual TVirtualTemplate* NewPage(bool custom, bool asRoot) = 0;
    // Takes the set of root out of tree and canvas while the refresh threads serving it are
    // parked (ForgetCustomPageSet is called before its root goes); false when the wait was
    // cancelled (nothing changed).
    virtual bool DeletePageSet(QTreeWidgetItem* root) = 0;

protected:
    ~ICustomSetsWindow() = default;
};

// The window's controls the sets work on.
struct TCustomSetsControls {
    QWidget& Window;           // the parent of the file dialogs
    QTreeWidget& Custom;       // tvCustom, one root per open set
    QTreeWidget& Packages;     // tvTemplates, cleared when a set is selected
    TMonTemplateHolder& Canvas; // thMain, with every page
    QMenu& CustomMenu;         // popCustomPages
    TFormRegistry* Forms;      // the connection swap question; null: none is asked
};

// "The custom pages set you have loaded is incompatible or invalid." with the file and what the
// reader refused in it (reason empty: the file alone).
std::string IncompatibleSetMessage(const std::string& fileName, const std::string& reason);

// Sets saved outside the program folder leave their temp file where they were written when a
// save is cut off: the folders of the last saves are kept (in the program folder), and a
// start removes the sets' temp files there whose writers are gone. How many went.
int RemoveStaleCustomSetTemps();

class TCustomPageSets final {
public:
    // An open set: its file ("" until first saved) and its root in tvCustom.
    struct TOpenCustomPageSet {
        std::string FileName;
        QTreeWidgetItem* Root = nullptr;
    };

    TCustomPageSets(ICustomSetsWindow& window, TCustomSetsControls controls);
    TCustomPageSets(const TCustomPageSets&) = delete;
    TCustomPageSets& operator=(const TCustomPageSets&) = delete;

    // Gives the sets' commands their rules and handlers.
    void Install(TActionRules& rules);

    // A new set: a root "New Page" in tvCustom, listed without a file, selected, built in
    // design mode.
    void actNewCustomPagesSetExecute();
    void actOpenCustomPagesExecute();
    void actSaveCustomPagesExecute();
    void actSaveCustomPagesAsExecute();
    void actCloseCustomPagesExecute();
    // Opens the set kept in fileName, as Open does with the file picked; false when nothing was
    // opened. Its first refresh runs on: its end selects the set and hides the screen.
    bool OpenCustomPageSet(const std::string& fileName);
    // The set opened last is selected (the end of its first refresh).
    void SelectLoadedCustomPageSet();
    // Closes the sets with a component of live (ask: after the question, each modified one
    // offered for saving); false when the user refused or a save did not write (nothing more
    // is closed).
    bool CloseLinkedCustomPages(TLiveConnection& live, bool ask);
    // The program's close: each modified set offered for saving; false when a save did not
    // write.
    bool OfferToSaveModifiedSets();

    // The set of page has changed since it was last saved.
    void MarkCustomPagesModified(IPagePort& page);
    bool IsCustomPageSetModified(const QTreeWidgetItem* root) const;
    // The roots of the sets changed since they were last saved, each once.
    const std::vector<const void*>& ModifiedCustomPageSets() const { return modified_; }
    // The set's changes need no saving any more (written, or given up).
    void DropModifiedMark(const void* root);
    // A new root of tvCustom is an open set without a file.
    void AddNewSet(QTreeWidgetItem* root);
    // The set of root is no longer open (its root is being deleted): list, mark and the
    // pending save and selection forget it.
    void ForgetCustomPageSet(const QTreeWidgetItem* root);
    // The open set whose root is root; null when none.
    const TOpenCustomPageSet* FindOpenCustomPageSet(const QTreeWidgetItem* root) const;
    const std::vector<TOpenCustomPageSet>& OpenCustomPageSets() const { return openSets_; }
    // The set whose first refresh is awaited; null when none.
    const QTreeWidgetItem* LoadedCustomPageSetRoot() const { return loadedRoot_; }

private:
    TOpenCustomPageSet* FindSet(const QTreeWidgetItem* root);
    void SelectCustomRoot(QTreeWidgetItem* root);
    bool CustomPageSetFileOpen(const std::string& fileName, const QTreeWidgetItem* except) const;
    QTreeWidgetItem* CustomPageSetToWrite() const;
    // Writes the set (askName: to a file the save dialog gives); false when nothing was written.
    bool SaveCustomPageSet(QTreeWidgetItem* root, bool askName);
    void EndLoadingScreen();

    ICustomSetsWindow& window_;
    TCustomSetsControls controls_;
    std::vector<TOpenCustomPageSet> openSets_;
    // The roots of the sets changed since they were last saved, each once.
    std::vector<const void*> modified_;
    // The set the next Save or Save As writes instead of the selected item's; cleared by each.
    // Each pointer here names an open set's root: ForgetCustomPageSet clears it before the
    // root goes.
    QTreeWidgetItem* toSave_ = nullptr;
    // The set opened last, selected once its first refresh has run.
    QTreeWidgetItem* loadedRoot_ = nullptr;
    // The open dialog has started in AppFolder/Custom Pages once this run.
    bool customFolderOffered_ = false;
    // The folders the open and save dialogs were left in.
    QString openFolder_, saveFolder_;
};

} // namespace zt
