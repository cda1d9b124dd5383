#pragma once
// "Group Index": gives a metric a history group (metric modes, opened by Metric Properties)
// or a component a balloon group (balloon modes, opened by Balloon Text). The dialog searches
// the group of the entered index within the caller's scope: on package pages the components
// of one live connection, on custom pages those of one page set served by that connection
// (metric groups; history is kept per connection) or of the whole set (balloon groups).
//
// The caller sets the inputs of its mode, runs the dialog modally and reads the results; one
// instance lives for the whole run. GUI thread only.
#include "console/forms/FormDialog.h"
#include "console/ui/metric/BalloonText.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace zt {

class TComponentHolder;
class TLiveConnection;
class TMetric;
class TUpDown;
class TVirtualTemplate;
class TfrmGroupIndexes;

// The modes ("MetricProperties_Package", "MetricProperties_CustomPages",
// "BalloonText_Package", "BalloonText_CustomPages").
enum class TGroupIndexMode { MetricPackage, MetricCustomPages, BalloonPackage, BalloonCustomPages };
const char* GroupIndexModeText(TGroupIndexMode mode);

// What the dialog needs of the program.
struct TGroupIndexHooks {
    // Every page of the page canvas.
    std::function<std::vector<TVirtualTemplate*>()> Pages;
    // The list of all group indexes (a long-lived form).
    std::function<TfrmGroupIndexes&()> GroupIndexes;
};

class TfrmGroupIndex : public TOkCancelDialog {
public:
    // What the program plugged in (read by the test of the program's wiring).
    const TGroupIndexHooks& Hooks() const { return hooks_; }
    explicit TfrmGroupIndex(TGroupIndexHooks hooks, QWidget* parent = nullptr);

    // ---- Set by the caller -------------------------------------------------------------------
    TGroupIndexMode Mode = TGroupIndexMode::MetricPackage;
    // Metric modes: the metric edited, the connection that serves (or will serve) it, the
    // custom set's root item, and the component facts the group's members must share.
    TMetric* EditedMetric = nullptr;
    TLiveConnection* Connection = nullptr;
    const void* RootItem = nullptr;
    std::string Dataset, ObjectName, ConnectionName;
    // Both: the component edited, whose own metrics and balloon the searches leave out.
    TComponentHolder* Component = nullptr;
    // Balloon modes: the balloon group index being edited.
    int BalloonGroupIndex = 0;

    // ---- Results -----------------------------------------------------------------------------
    bool Accepted = false;
    TMetric* GroupMetric = nullptr; // metric modes: the member found (not the edited metric's own)
    bool ReplaceMetric = false;     // the user chose to take the member's settings
    bool CopiedBalloon = false;     // balloon modes: a member's balloon was found:
    std::string BalloonTitle, BalloonText;
    // The entered number (an empty edit reads as 0) and the text as typed.
    int EnteredIndex() const;
    std::string EnteredText() const;

    bool IsMetricMode() const;
    bool IsCustomMode() const;
    // The group metric's component has the caller's dataset, object and connection name, and
    // the metric the edited metric's name and instance; otherwise a warning says why not.
    bool IsGroupCompatible();

    // Handlers, public so tests drive what a click does.
    void btnOKClick() override;
    void btnViewIndexesClick();

    QLineEdit* edtGroupIndex;
    TUpDown* udGroupIndex;
    QToolButton* btnViewIndexes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow() override;
    std::vector<TVirtualTemplate*> Pages() const;
    std::vector<TMetric*> FindGroupMetrics(int index) const;
    std::vector<TComponentHolder*> FindBalloonGroup(int index) const;
    // The components whose metrics share groups with the edited metric's.
    std::vector<TComponentHolder*> ScopeComponents() const;

    TGroupIndexHooks hooks_;
};

// The balloon modes for component (its page tells which): the dialog runs with groupIndex;
// empty when it was cancelled. What TfrmBalloonText::OnSetGroupIndex calls.
std::optional<TGroupIndexChoice> ChooseBalloonGroup(TfrmGroupIndex& dialog, TComponentHolder& component,
                                                    int groupIndex);

} // namespace zt
