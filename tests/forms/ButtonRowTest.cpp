// The dialogs' button row: its buttons stand in the order the dialog adds them whatever order
// the desktop gives answer buttons, and Enter answers with the default button only.
#include "console/forms/ButtonRow.h"

#include "tests/ui/QtTestApp.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zt {
namespace {

// The application's style with the desktop's button order replaced.
class TButtonOrderStyle : public QProxyStyle {
public:
    // Wraps a Fusion style so that every style hint comes from it except the dialog button layout,
    // which each test instance picks.
    explicit TButtonOrderStyle(QDialogButtonBox::ButtonLayout order)
        : QProxyStyle(QStyleFactory::create("Fusion")), order_(order) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        // QDialogButtonBox reads SH_DialogButtonLayout to order answer buttons, so returning the
        // parameter here lets one machine imitate each desktop.
        if (hint == SH_DialogButtonLayout)
            return order_;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }

private:
    QDialogButtonBox::ButtonLayout order_;
};

// A dialog as the console's dialogs build theirs: an edit above a row of a command and three answers.
struct TRowDialog {
    // The edit sits above the row, and the fixed size gives the row the same width on every run,
    // so the geometry checks below compare like with like.
    TRowDialog() {
        auto* layout = new QVBoxLayout(&Dialog);
        layout->addWidget(Edit);
        layout->addWidget(Row);
        Dialog.resize(420, 90);
    }
    QDialog Dialog;
    QLineEdit* Edit = new QLineEdit(&Dialog);
    TButtonRow* Row = new TButtonRow(&Dialog);
    // Members are initialised in declaration order, so Dialog exists before the edit and row take
    // it as parent, and the buttons join the row as Edit..., OK, Cancel, Help.
    QPushButton* Edits = Row->AddAtStart("Edit...", "btnEdit");
    QPushButton* OK = Row->AddDefault("OK", "btnOK");
    QPushButton* Cancel = Row->Add("Cancel", "btnCancel");
    QPushButton* Help = Row->Add("Help", "btnHelp");
};

class ButtonRowOrder : public ::testing::TestWithParam<QDialogButtonBox::ButtonLayout> {
protected:
    // The old style's name is kept so TearDown can create that style again; every test installs a
    // fresh proxy style.
    void SetUp() override {
        before_ = QApplication::style()->name();
        QApplication::setStyle(new TButtonOrderStyle(GetParam()));
    }
    void TearDown() override { QApplication::setStyle(QStyleFactory::create(before_)); }

private:
    QString before_;
};

TEST_P(ButtonRowOrder, KeepsTheDialogsOrderWithTheCommandApartAtTheStart) {
    TRowDialog d;
    d.Dialog.show();
    // Processing events lets the layout place the buttons before their geometry is read.
    QApplication::processEvents();

    EXPECT_LT(d.Edits->geometry().right(), d.OK->geometry().left());
    EXPECT_LT(d.OK->geometry().right(), d.Cancel->geometry().left());
    EXPECT_LT(d.Cancel->geometry().right(), d.Help->geometry().left());
    EXPECT_EQ(d.Edits->geometry().left(), 0) << "the command keeps to the start";
    EXPECT_EQ(d.Help->geometry().right(), d.Row->width() - 1) << "the answers keep to the end";
    // The gap between the command and OK must be more than twice the spacing between two answer
    // buttons, so four buttons spread evenly fail.
    EXPECT_GT(d.OK->geometry().left() - d.Edits->geometry().right(),
              2 * (d.Cancel->geometry().left() - d.OK->geometry().right()))
        << "a gap parts the command from the answers";
}

INSTANTIATE_TEST_SUITE_P(Desktops, ButtonRowOrder,
                         ::testing::Values(QDialogButtonBox::WinLayout, QDialogButtonBox::KdeLayout,
                                           QDialogButtonBox::GnomeLayout),
                         [](const auto& info) {
                             // Names each instance after the desktop its layout imitates;
                             // WinLayout falls to the default case.
                             switch (info.param) {
                             case QDialogButtonBox::KdeLayout: return std::string("Kde");
                             case QDialogButtonBox::GnomeLayout: return std::string("Gnome");
                             default: return std::string("Windows");
                             }
                         });

TEST(ButtonRow, EnterPressesTheDefaultButtonWhereverTheFocusIs) {
    TRowDialog d;
    d.Dialog.show();
    QApplication::processEvents();
    int ok = 0, others = 0;
    QObject::connect(d.OK, &QPushButton::clicked, [&] { ++ok; });
    for (QPushButton* button : {d.Edits, d.Cancel, d.Help})
        QObject::connect(button, &QPushButton::clicked, [&] { ++others; });

    // Enter goes to each widget in turn, including the line edit and the non-default buttons, and
    // last to OK itself; all five presses must reach OK and none may reach the others.
    for (QWidget* focus : std::initializer_list<QWidget*>{d.Edit, d.Edits, d.Cancel, d.Help, d.OK}) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(focus, &enter);
    }
    EXPECT_EQ(ok, 5);
    EXPECT_EQ(others, 0);
}

} // namespace
} // namespace zt
