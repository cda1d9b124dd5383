// The Windows connection pack, loaded as the console loads it: dlopen for the calls, then dlclose.
// The dialog is driven offscreen from timers that act on the modal window once it shows.
#include "TestPaths.h"
#include "common/PluginAbi.h"
#include "console/core/PackageFuncts.h"
#include "tests/connection-pack/PackTestUtil.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>

#include <dlfcn.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zt {
namespace {

using test::App;
using test::Child;
using test::Click;
using test::IsMessageBox;
using test::PackIsLoadedAt;
using test::WhenShown;

const std::string kPackPath = test::kAppDir + "/Packages/Windows/Morandel.so";

// Fixes the pack path, so constructing one loads this pack; the fifty-round test expects it gone
// once the object dies and pending events are processed.
class TPack : public test::TPack {
public:
    TPack() : test::TPack(kPackPath) {}
};

bool PackIsLoaded() { return PackIsLoadedAt(kPackPath); }

// A window counts as the connection form only if it holds an edtComputer line edit, which a
// message box does not.
bool IsForm(QWidget* w) { return w->findChild<QLineEdit*>("edtComputer") != nullptr; }

// ShowConnection blocks in the dialog's modal loop, so the step must be queued before the call and
// runs once the form is shown.
void OnForm(std::function<void(QWidget*)> step) { WhenShown(IsForm, std::move(step)); }

void EnterRemote(QWidget* form, const char* computer, const char* user, const char* password) {
    // The remote radio button is clicked first; the cases check that this enables the computer,
    // username and password fields.
    Click(form, "rbnRemote");
    Child<QLineEdit>(form, "edtComputer")->setText(QString::fromUtf8(computer));
    Child<QLineEdit>(form, "edtUsername")->setText(QString::fromUtf8(user));
    Child<QLineEdit>(form, "edtPassword")->setText(QString::fromUtf8(password));
}

// True only when all six labels and edits match the wanted state.
bool RemoteFieldsEnabled(QWidget* form, bool enabled) {
    for (const char* name : {"lblComputer", "edtComputer", "lblUsername", "edtUsername", "lblPassword",
                             "edtPassword"})
        if (Child<QWidget>(form, name)->isEnabled() != enabled)
            return false;
    return true;
}

class MorandelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object exists before any widget is made, and each test gets a fresh
        // parent, which the first test checks the dialog is attached to.
        App();
        parentWindow_ = std::make_unique<QWidget>();
    }
    std::unique_ptr<QWidget> parentWindow_;
};

TEST_F(MorandelTest, NewLocalConnection) {
    TPack pack;
    OnForm([&](QWidget* form) {
        EXPECT_EQ(form->windowTitle(), "New Connection");
        EXPECT_EQ(Child<QPushButton>(form, "btnNext")->text(), "Next >");
        EXPECT_EQ(form->parentWidget(), parentWindow_.get());
        EXPECT_TRUE(Child<QRadioButton>(form, "rbnLocal")->isChecked());
        EXPECT_TRUE(RemoteFieldsEnabled(form, false));
        EXPECT_TRUE(Child<QPushButton>(form, "btnNext")->hasFocus() ||
                    QApplication::focusWidget() == nullptr); // offscreen windows may hold no focus
        Click(form, "btnNext");
    });
    // Choosing local yields localhost with empty username and password, as three CRLF lines.
    EXPECT_EQ(pack.ShowConnection(parentWindow_.get(), "New Connection", "Next >", ""),
              "Computer=localhost\r\nUsername=\r\nPassword=\r\n");
    // The dialog must be destroyed when the call returns, not merely hidden under the parent.
    EXPECT_TRUE(parentWindow_->findChildren<QDialog*>().isEmpty()) << "the dialog outlived the call";
}

TEST_F(MorandelTest, RemoteConnectionLines) {
    struct Case {
        const char* computer;
        const char* user;
        const char* password;
        const char* expected;
    } cases[] = {
        {"\\\\SERVER1", " bob ", "pw", "Computer=SERVER1\r\nUsername=bob\r\nPassword=pw\r\n"},
        {" \\\\SERVER1", "", "", "Computer=\\\\SERVER1\r\nUsername=\r\nPassword=\r\n"},
        {"\\\\ srv ", "dom\\me", " p w ", "Computer=srv\r\nUsername=dom\\me\r\nPassword= p w \r\n"},
        {"10.1.2.3", "", "a=b", "Computer=10.1.2.3\r\nUsername=\r\nPassword=a=b\r\n"},
        {"m\u00fcller-pc", "J\u00f6rg", "\u00df", "Computer=m\u00fcller-pc\r\nUsername=J\u00f6rg\r\nPassword=\u00df\r\n"},
    };
    TPack pack;
    for (const Case& c : cases) {
        // Each call shows a new dialog, so the step is queued again for every case.
        OnForm([&](QWidget* form) {
            EnterRemote(form, c.computer, c.user, c.password);
            EXPECT_TRUE(RemoteFieldsEnabled(form, true));
            Click(form, "btnNext");
        });
        EXPECT_EQ(pack.ShowConnection(parentWindow_.get(), "New Connection", "Next >", ""), c.expected)
            << c.computer;
    }
}

TEST_F(MorandelTest, CancelAndCloseGiveEmptyText) {
    TPack pack;
    OnForm([](QWidget* form) {
        EnterRemote(form, "SERVER1", "u", "p");
        Click(form, "btnCancel");
    });
    EXPECT_EQ(pack.ShowConnection(parentWindow_.get(), "New Connection", "Next >", ""), "");
    // Closing the window gives the same empty answer as Cancel, here in the properties wording.
    OnForm([](QWidget* form) { form->close(); });
    EXPECT_EQ(pack.ShowConnection(parentWindow_.get(), "Connection Properties", "OK", ""), "");
}

TEST_F(MorandelTest, ExistingSettingsChooseTheMachine) {
    // Only the exact lower-case "localhost" selects local, and then any stored username and
    // password are not shown. "LOCALHOST" counts as remote with every field filled. With no
    // Computer line the form opens remote with an empty computer.
    struct Case {
        const char* existing;
        bool remote;
        const char* computer;
        const char* user;
        const char* password;
    } cases[] = {
        {"Computer=localhost\r\nUsername=\r\nPassword=\r\n", false, "", "", ""},
        {"Computer=localhost\r\nUsername=stale\r\nPassword=old\r\n", false, "", "", ""},
        {"Computer=LOCALHOST\r\nUsername=u\r\nPassword=p\r\n", true, "LOCALHOST", "u", "p"},
        {"Computer=srv\r\nUsername=dom\\u\r\nPassword= x=y \r\n", true, "srv", "dom\\u", " x=y "},
        {"Username=u\r\n", true, "", "u", ""}, // no Computer line: not the local machine
    };
    TPack pack;
    for (const Case& c : cases) {
        OnForm([&](QWidget* form) {
            EXPECT_EQ(form->windowTitle(), "Connection Properties");
            EXPECT_EQ(Child<QPushButton>(form, "btnNext")->text(), "OK");
            EXPECT_EQ(Child<QRadioButton>(form, "rbnRemote")->isChecked(), c.remote) << c.existing;
            EXPECT_TRUE(RemoteFieldsEnabled(form, c.remote)) << c.existing;
            EXPECT_EQ(Child<QLineEdit>(form, "edtComputer")->text().toStdString(), c.computer);
            EXPECT_EQ(Child<QLineEdit>(form, "edtUsername")->text().toStdString(), c.user);
            EXPECT_EQ(Child<QLineEdit>(form, "edtPassword")->text().toStdString(), c.password);
            Click(form, "btnCancel");
        });
        // Cancel returns empty text even when settings were passed in.
        EXPECT_EQ(pack.ShowConnection(parentWindow_.get(), "Connection Properties", "OK", c.existing), "");
    }
}

TEST_F(MorandelTest, BlankRemoteComputerWarnsAndKeepsTheInput) {
    TPack pack;
    std::string warning;
    OnForm([&](QWidget* form) {
        // Three spaces count as a blank computer, which brings up the warning instead of closing
        // the form.
        EnterRemote(form, "   ", "bob", " pw ");
        // The box watcher is queued before Next is clicked, because the warning is shown modally
        // from inside that click.
        WhenShown(IsMessageBox, [&](QWidget* box) {
            warning = static_cast<QMessageBox*>(box)->text().toStdString();
            // Queued before the box is accepted, this step checks the typed input survived the
            // warning and then finishes with a valid computer.
            OnForm([&](QWidget* again) {
                EXPECT_TRUE(Child<QRadioButton>(again, "rbnRemote")->isChecked());
                EXPECT_EQ(Child<QLineEdit>(again, "edtComputer")->text(), "   ");
                EXPECT_EQ(Child<QLineEdit>(again, "edtUsername")->text(), "bob");
                EXPECT_EQ(Child<QLineEdit>(again, "edtPassword")->text(), " pw ");
                Child<QLineEdit>(again, "edtComputer")->setText("SRV");
                Click(again, "btnNext");
            });
            static_cast<QMessageBox*>(box)->accept();
        });
        Click(form, "btnNext");
    });
    EXPECT_EQ(pack.ShowConnection(parentWindow_.get(), "New Connection", "Next >", ""),
              "Computer=SRV\r\nUsername=bob\r\nPassword= pw \r\n");
    EXPECT_EQ(warning, "You must enter a computer name. The username and password fields are optional.");
}

TEST_F(MorandelTest, PasswordIsShownAsStars) {
    TPack pack;
    OnForm([](QWidget* form) {
        auto* password = Child<QLineEdit>(form, "edtPassword");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // Besides password echo mode, the style must draw '*' as the password character.
        EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), '*');
        Click(form, "btnCancel");
    });
    pack.ShowConnection(parentWindow_.get(), "New Connection", "Next >", "");
}

// Outside the GUI thread there is no dialog: the answer is empty, as after a cancel.
TEST_F(MorandelTest, ShowConnectionOffTheGuiThreadAnswersEmpty) {
    TPack pack;
    std::string result = "untouched";
    // A null parent from a worker thread; result starts as "untouched", so the empty answer proves
    // the call returned and wrote it.
    std::thread worker([&] { result = pack.ShowConnection(nullptr, "New Connection", "Next >", ""); });
    worker.join();
    EXPECT_EQ(result, "");
}

// The console unloads the pack after every call: each round must leave nothing that pins it.
TEST_F(MorandelTest, FiftyShowAndUnloadRounds) {
    for (int round = 0; round < 50; ++round) {
        {
            TPack pack;
            // Even rounds press Next, odd rounds Cancel, so both ways out are checked for leaving
            // the library loadable.
            OnForm([round](QWidget* form) { Click(form, round % 2 ? "btnCancel" : "btnNext"); });
            std::string result = pack.ShowConnection(parentWindow_.get(), "New Connection", "Next >", "");
            EXPECT_EQ(result, round % 2 ? "" : "Computer=localhost\r\nUsername=\r\nPassword=\r\n");
        }
        // Pending events run before the load check, so work queued by the dialog's teardown is
        // done first.
        QApplication::processEvents();
        ASSERT_FALSE(PackIsLoaded()) << "round " << round << ": the pack stayed in memory";
    }
}

TEST(MorandelExports, FixedAnswers) {
    TPack pack;
    std::string map = pack.TextOf("GetConnectionInfoForDatasources");
    EXPECT_EQ(map, "[WMI]\r\nComputer=Server\r\nUsername=User\r\nPassword=Password");
    // 56 bytes confirms the exported text ends without a trailing CRLF.
    EXPECT_EQ(map.size(), 56u);
    // Bind looks up the export under the given function type; a null result means the symbol is
    // missing.
    auto limit = pack.Bind<zt_GetRefreshIntervalLimitWarning_fn>("GetRefreshIntervalLimitWarning");
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit(), 10);
    auto version = pack.Bind<zt_AbiVersion_fn>("ZtAbiVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), ZT_ABI_VERSION);

    // Only index 0 has a warning; 1, 2, 50 and -1 all answer empty.
    std::string warning = pack.Warning(0);
    EXPECT_EQ(warning.size(), 294u);
    EXPECT_EQ(warning.rfind("Windows System Performance;Logical Disk;DiskTransfersPerSec=The disk performance "
                            "counters", 0), 0u);
    EXPECT_NE(warning.find("\r\n\r\ndiskperf -y\r\n\r\n"), std::string::npos);
    EXPECT_EQ(warning.substr(warning.size() - 15), "to take effect.");
    for (int32_t index : {1, 2, 50, -1})
        EXPECT_EQ(pack.Warning(index), "") << index;
}

TEST(MorandelExports, ConnectionAvailable) {
    TPack pack;
    struct Case {
        const char* parameters;
        bool available;
    } cases[] = {
        {"", false},
        {nullptr, false},
        {"Computer=\r\nUsername=u\r\n", false},
        {"Computer=   \r\n", false},
        {"Computer=localhost\r\nUsername=\r\nPassword=\r\n", true},
        {"Computer=127.0.0.1\r\n", true},
        {"computer= 127.0.0.1 \r\n", true},
        {"Computer=::1\r\n", true},
        {"Computer=no-such-host.invalid\r\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pack.Available(c.parameters), c.available) << (c.parameters ? c.parameters : "NULL");
}

TEST(MorandelExports, AnotherMachineIsAvailableWhenItsWsManagementPortTakesAConnection) {
    // A Computer with a port or a scheme names another machine's service even on a loopback
    // address: the echo such an address always answers says nothing of the service.
    TPack pack;
    // One loopback port accepts connections and one does not; Port() gives the number as text to
    // build each Computer value.
    test::TLoopbackPort open(true), closed(false);
    struct Case {
        std::string computer;
        bool available;
    } cases[] = {
        {"127.0.0.1:" + open.Port(), true},
        {"http://127.0.0.1:" + open.Port(), true},
        {"https://127.0.0.1:" + open.Port() + "/wsman", true},
        {"127.0.0.1:" + closed.Port(), false},
        {"http://127.0.0.1:" + closed.Port(), false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:99999", false},
        {"http://", false},
    };
    for (const Case& c : cases) {
        // Each case is wrapped in full CRLF lines, with username and password, as the dialog would
        // produce them.
        const std::string parameters = "Computer=" + c.computer + "\r\nUsername=u\r\nPassword=p\r\n";
        EXPECT_EQ(pack.Available(parameters.c_str()), c.available) << c.computer;
    }
}

// ---- through the console's binding, installed as the Windows package ----------------------

class MorandelBindingTest : public MorandelTest {
protected:
    void SetUp() override {
        MorandelTest::SetUp();
        // The pack is installed as the Windows package in a temporary program folder, so the
        // console's functions find it by package name.
        folder_.InstallPackage("Windows", kPackPath);
    }
    test::TempProgramFolder folder_;
};

TEST_F(MorandelBindingTest, ConsoleCallsReachThePack) {
    // Each console call loads the pack, asks it, and must pass its answers through unchanged.
    EXPECT_EQ(ListPackageDatasources("Windows"), std::vector<std::string>{"WMI"});
    EXPECT_EQ(PackRefreshIntervalLimitWarning("Windows"), 10);
    std::vector<std::string> warnings = PackCantRetrieveMetricWarnings("Windows");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].size(), 294u);
    EXPECT_TRUE(PackConnectionAvailable("Windows", "Computer=127.0.0.1\r\n"));
    EXPECT_FALSE(PackConnectionAvailable("Windows", ""));

    OnForm([](QWidget* form) {
        EnterRemote(form, "\\\\SERVER1", " bob ", "pw");
        Click(form, "btnNext");
    });
    EXPECT_EQ(PackShowConnection(parentWindow_.get(), "Windows", "New Connection", "Next >", ""),
              "Computer=SERVER1\r\nUsername=bob\r\nPassword=pw\r\n");
    // Going through the console binding must also leave the installed copy unloaded after the
    // dialog closes.
    EXPECT_FALSE(PackIsLoadedAt(folder_.File("Packages/Windows/Morandel.so")));
}

} // namespace
} // namespace zt
