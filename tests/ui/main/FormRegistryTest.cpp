// The long-lived forms' registry: each form has one owner (its window, or the registry when it
// has no parent), so the window and the registry may go in either order. Run under ASan, a form
// deleted twice or left behind fails the program.
#include "console/ui/main/FormRegistry.h"

#include "console/core/ProgramLocks.h"
#include "console/ui/alarms/AlarmPopup.h"
#include "console/ui/connections/EditRefreshInterval.h"
#include "console/ui/connections/RefreshIntervals.h"
#include "console/ui/program/ErrorLogs.h"
#include "console/ui/program/PleaseWait.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt {
namespace {

class FormRegistryTest : public ::testing::Test {
protected:
    // The kinds the program keeps, made as it makes them: most with the window as parent, one
    // made from inside another's maker, the wait box without a parent.
    void Register(TFormRegistry& forms, QWidget* window) {
        forms.Add<TfrmErrorLogs>([this, window] { return Watched("ErrorLogs", std::make_unique<TfrmErrorLogs>(window)); });
        forms.Add<TfrmEditRefreshInterval>([this, window] {
            return Watched("EditRefreshInterval",
                           std::make_unique<TfrmEditRefreshInterval>(std::function<void()>{}, window));
        });
        forms.Add<TfrmRefreshIntervals>([this, &forms, window] {
            return Watched("RefreshIntervals",
                           std::make_unique<TfrmRefreshIntervals>(forms.Get<TfrmEditRefreshInterval>(),
                                                                  std::function<void()>{}, window));
        });
        forms.Add<TAlarmPopupHost>([this, window] {
            return Watched("AlarmPopupHost", std::make_unique<TAlarmPopupHost>(window));
        });
        forms.Add<TfrmPleaseWait>([this] { return Watched("PleaseWait", std::make_unique<TfrmPleaseWait>(nullptr)); });
    }
    void MakeAll(TFormRegistry& forms) {
        forms.Get<TfrmErrorLogs>();
        forms.Get<TfrmRefreshIntervals>(); // makes the interval editor first
        forms.Get<TAlarmPopupHost>();
        forms.Get<TfrmPleaseWait>();
    }
    // Records kind when the form is destroyed.
    template <class T>
    std::unique_ptr<T> Watched(std::string kind, std::unique_ptr<T> form) {
        QObject::connect(form.get(), &QObject::destroyed, [this, kind] { destroyed_.push_back(kind); });
        return form;
    }

    ProgramLocks locks_;
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;
    std::vector<std::string> destroyed_;
};

TEST_F(FormRegistryTest, TheWindowGoingFirstTakesItsFormsAndTheRegistryEndsOnlyItsOwn) {
    {
        TFormRegistry forms;
        auto* window = new QWidget;
        Register(forms, window);
        MakeAll(forms);
        ASSERT_EQ(destroyed_.size(), 0u);

        delete window;
        EXPECT_EQ(destroyed_.size(), 4u);
        EXPECT_EQ(forms.Find<TfrmErrorLogs>(), nullptr);
        EXPECT_EQ(forms.Find<TfrmRefreshIntervals>(), nullptr);
        EXPECT_EQ(forms.Find<TfrmEditRefreshInterval>(), nullptr);
        EXPECT_EQ(forms.Find<TAlarmPopupHost>(), nullptr);
        EXPECT_NE(forms.Find<TfrmPleaseWait>(), nullptr) << "a form without a parent is the registry's";
        EXPECT_FALSE(forms.Empty());
    }
    ASSERT_EQ(destroyed_.size(), 5u);
    EXPECT_EQ(destroyed_.back(), "PleaseWait");
}

TEST_F(FormRegistryTest, DestroyAllEndsEveryFormLastMadeFirstAndTheWindowThenGoesAlone) {
    TFormRegistry forms;
    auto* window = new QWidget;
    Register(forms, window);
    MakeAll(forms);

    forms.DestroyAll();
    EXPECT_TRUE(forms.Empty());
    EXPECT_EQ(destroyed_, (std::vector<std::string>{"PleaseWait", "AlarmPopupHost",
                                                     "RefreshIntervals", "EditRefreshInterval",
                                                     "ErrorLogs"}));
    EXPECT_TRUE(window->children().isEmpty());
    delete window;
    EXPECT_EQ(destroyed_.size(), 5u);
}

TEST_F(FormRegistryTest, AFormItsWindowTookIsMadeAgainAtItsNextUse) {
    TFormRegistry forms;
    auto* first = new QWidget;
    QWidget* window = first;
    forms.Add<TfrmErrorLogs>([&window] { return std::make_unique<TfrmErrorLogs>(window); });
    forms.Get<TfrmErrorLogs>();
    delete first;
    auto second = std::make_unique<QWidget>();
    window = second.get();

    EXPECT_EQ(forms.Get<TfrmErrorLogs>().parent(), second.get());
}

} // namespace
} // namespace zt
