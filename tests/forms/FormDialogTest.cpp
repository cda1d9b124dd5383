// The form base: FormShow runs when the program shows the dialog, not when the window system
// restores it; the OK/Cancel row and the one-answer layout answer as their dialog asks.
#include "console/forms/FormDialog.h"

#include "tests/ui/QtTestApp.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace zt {
namespace {

class TCountingForm : public TOkCancelDialog {
public:
    TCountingForm() { MakeOkCancelRow(); }
    void btnOKClick() override {
        ++okClicks;
        accept();
    }
    // As the window system delivers its show events: marked spontaneous, straight to the handler
    // (sendEvent would clear the mark).
    void DeliverFromWindowSystem(QShowEvent& event) {
        QSpontaneKeyEvent::setSpontaneous(&event);
        showEvent(&event);
    }
    int shows = 0;
    int okClicks = 0;

protected:
    void FormShow() override { ++shows; }
};

class TOneAnswerForm : public TFormDialog {
public:
    explicit TOneAnswerForm(bool accepts) {
        answer = LayOutWithOneAnswer(new QLabel("body", this), "Close", "btnClose", accepts);
    }
    QPushButton* answer;
};

TEST(FormDialog, FormShowRunsForTheProgramsShowsAndNotForTheWindowSystems) {
    TCountingForm form;
    form.show();
    EXPECT_EQ(form.shows, 1);
    QShowEvent restored;
    form.DeliverFromWindowSystem(restored);
    EXPECT_EQ(form.shows, 1) << "a restore by the window system filled the dialog again";
    form.hide();
    form.show();
    EXPECT_EQ(form.shows, 2);
}

TEST(FormDialog, OkRunsTheDialogsHandlerAndCancelRejects) {
    TCountingForm form;
    form.show();
    form.btnOK->click();
    EXPECT_EQ(form.okClicks, 1);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    form.show();
    form.btnCancel->click();
    EXPECT_EQ(form.okClicks, 1);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(FormDialog, TheOneAnswerAcceptsOrRejectsAsAsked) {
    for (const bool accepts : {true, false}) {
        TOneAnswerForm form(accepts);
        EXPECT_EQ(form.answer->objectName(), "btnClose");
        EXPECT_TRUE(form.answer->isDefault());
        form.show();
        form.answer->click();
        EXPECT_EQ(form.result(), accepts ? QDialog::Accepted : QDialog::Rejected);
    }
}

} // namespace
} // namespace zt
