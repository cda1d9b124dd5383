#pragma once
// "Balloon Text": the balloon of one component (title, HTML text, group index, size and the
// page it links to). The dialog edits plain values: the caller hands in the component's
// balloon settings and the pages of its page tree, and after OK writes the result to the
// component and, for a group index above 0, the title and text to every member of the group.
#include "console/forms/FormDialog.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zt {

class TComponentHolder;
class TVirtualTemplate;
class TfrmGroupIndex;

struct TBalloonSettings {
    std::string Title;
    std::string Text; // HTML, as the user writes it
    int GroupIndex = 0;
    bool LargeBalloon = false;
    std::string LinkPageID; // empty: no linked page

    bool operator==(const TBalloonSettings&) const = default;
};

// One page of the component's page tree: the root item's page first (Level 0), then every
// descendant depth first with its tree level below the root.
struct TBalloonPageEntry {
    std::string PageID;
    std::string Caption;
    int Level = 0;
};

// What the group index dialog answered with OK.
struct TGroupIndexChoice {
    int GroupIndex = 0;
    std::string EnteredText;     // as typed, for the label
    bool CopiedBalloon = false;  // a member's balloon was taken over:
    std::string Title, Text;     // its title and text
};

// The link list's entry text: "Root page" for the root, else two blanks per level and the
// caption.
std::string PageLinkText(const TBalloonPageEntry& entry, bool isRoot);

class TfrmBalloonText : public TOkCancelDialog {
public:
    explicit TfrmBalloonText(QWidget* parent = nullptr);

    TBalloonSettings Balloon;              // in before showing; replaced on OK
    std::vector<TBalloonPageEntry> Pages;  // the page tree, root first
    int GroupIndex = 0;                    // the group index being edited
    // Runs the group index dialog for the group index given; empty when it was cancelled.
    std::function<std::optional<TGroupIndexChoice>(int groupIndex)> OnSetGroupIndex;

    void FormShow() override;

    QLineEdit* edtTitle;
    QPlainTextEdit* memText;
    QComboBox* cbxPageLink;
    QComboBox* cbxBalloonSize;
    QPushButton* btnSetGroupIndex;
    QLabel* lblGroupIndex;

private:
    void BuildControls();
    void FillPageLinks();
    void btnSetGroupIndexClick();
    void btnOKClick() override;
};

// The link list's pages for component: the root of its page's tree first, then every
// descendant depth first (pages found on the canvas by tree item; items without one skipped).
std::vector<TBalloonPageEntry> BalloonPageEntries(const TComponentHolder& component,
                                                  const std::vector<TVirtualTemplate*>& pages);

// "Balloon Text" for component, its group index chosen through groupDialog. On OK the
// component takes the balloon and, for a group index above 0, every other member of its
// balloon group the title and text; true then (the caller marks what changed). pages: the
// page canvas's pages.
bool EditComponentBalloon(TfrmBalloonText& dialog, TfrmGroupIndex& groupDialog, TComponentHolder& component,
                          const std::vector<TVirtualTemplate*>& pages);

} // namespace zt
