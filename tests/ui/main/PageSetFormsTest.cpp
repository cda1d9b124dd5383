// The group index, swap and page options forms as the running program keeps them: one of each
// for the whole run, the group index dialog searching the main window's pages, one group per
// connection.
#include "console/ui/main/FormRegistry.h"
#include "console/ui/metric/GroupIndex.h"
#include "console/ui/metric/GroupIndexes.h"
#include "console/ui/main/Main.h"
#include "console/ui/options/PageOptions.h"
#include "console/ui/connections/SwapConnection.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/ui/MainWindowRig.h"
#include "tests/ui/main/StartedWindowTest.h"
#include "tests/ui/QtTestApp.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace zt {
namespace {

using test::MainWindowRig;

// Uses the started main window's rig; components are added to connection pages that the window's
// group dialog can search.
class PageSetFormsTest : public test::StartedWindowTest {
protected:
    // A component of live's package page showing Data;CPU;Load in group index group.
    TComponentHolder& Component(TLiveConnection& live, int group) {
        TVirtualTemplate& page = AddPackagePage(live);
        TComponentHolder& component = page.AddComponent();
        component.SetKind(ckText);
        component.SetLiveConnection(&live);
        // "T" is the datasource name each connection in the test is created with.
        component.SetDatasourceConnection(live.FindDatasourceConnection("T"));
        component.Dataset = "Data";
        component.AObject = "CPU";
        auto* metric = new TMetric;
        component.Metrics->Add(metric);
        // Name and group are set after Add, on the metric object the holder now lists.
        metric->Name = "Load";
        metric->GroupIndex = group;
        return component;
    }

};

TEST_F(PageSetFormsTest, AreLongLivedAndGroupPerConnectionOverTheMainWindowsPages) {
    TFormRegistry& forms = rig_.Program().Forms();
    // The registry returns the same instance on every Get, for this form and the three others
    // checked below.
    TfrmGroupIndex& dialog = forms.Get<TfrmGroupIndex>();
    EXPECT_EQ(&forms.Get<TfrmGroupIndex>(), &dialog);
    EXPECT_EQ(&forms.Get<TfrmSwapConnection>(), &forms.Get<TfrmSwapConnection>());
    EXPECT_EQ(&forms.Get<TfrmPageOptions>(), &forms.Get<TfrmPageOptions>());
    EXPECT_EQ(&forms.Get<TfrmGroupIndexes>(), &forms.Get<TfrmGroupIndexes>());

    // Both connections share package "Windows"; A gets groups 0 and 3, B gets groups 0 and 5.
    TLiveConnection& a = rig_.AddConnection("A", "Windows", {"T"});
    TLiveConnection& b = rig_.AddConnection("B", "Windows", {"T"});
    TComponentHolder& edited = Component(a, 0);
    TComponentHolder& member = Component(a, 3);
    TComponentHolder& onB = Component(b, 0);
    Component(b, 5);

    struct Case {
        const char* Name;
        TComponentHolder* Edited;
        const char* Entered;
        TMetric* Group;
    };
    // Group 3 exists only on A and group 5 only on B, so only the first case finds a member, and
    // only there does a box appear.
    const Case cases[] = {
        {"A's group 3", &edited, "3", member.Metrics->Get(0)},
        {"B's group 5 from A", &edited, "5", nullptr},
        {"A's group 3 from B", &onB, "3", nullptr},
    };
    for (const Case& c : cases) {
        rig_.Notifier.Clear();
        if (c.Group)
            rig_.Notifier.AnswerNext(TBoxAnswer::No); // the dialog stays open
        dialog.Mode = TGroupIndexMode::MetricPackage;
        dialog.EditedMetric = c.Edited->Metrics->Get(0);
        dialog.Component = c.Edited;
        dialog.Connection = c.Edited->LiveConnection;
        dialog.Dataset = "Data";
        dialog.ObjectName = "CPU";
        dialog.ConnectionName = c.Edited->LiveConnection->Name;
        // Queued before exec, so it runs inside the modal loop; when OK finds a group and the No
        // answer keeps the dialog open, Cancel closes it.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.edtGroupIndex->setText(c.Entered);
            dialog.btnOK->click();
            if (dialog.isVisible())
                dialog.btnCancel->click();
        });
        dialog.exec();
        EXPECT_EQ(dialog.GroupMetric, c.Group) << c.Name;
        // The dialog accepts only when the entered group has no member on the edited component's
        // connection; finding one leads to the box and then Cancel.
        EXPECT_EQ(dialog.Accepted, c.Group == nullptr) << c.Name;
        EXPECT_EQ(rig_.Notifier.Texts().size(), c.Group ? 1u : 0u) << c.Name;
    }
}

} // namespace
} // namespace zt
