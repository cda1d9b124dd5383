// The SQL Server connection pack, loaded as the console loads it: the dialog's values to parameter
// lines and back, the datasource map, and reachability as a TCP connect to the server's port.
#include "TestPaths.h"
#include "common/PluginAbi.h"
#include "console/core/PackageFuncts.h"
#include "tests/connection-pack/PackTestUtil.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>


#include <memory>
#include <string>

namespace zt {
namespace {

using test::App;
using test::Child;
using test::Click;
using test::IsMessageBox;
using test::WhenShown;

// This is the pack's path under the application folder. The conformance test loads the same path,
// and the binding test installs from it.
const std::string kPackPath = test::kAppDir + "/Packages/SQL Server/Vellacor.so";

// Binds the shared loader to kPackPath so tests can construct it with no argument. Each instance
// is its own dlopen, and the pack is closed when the instance is destroyed.
class TPack : public test::TPack {
public:
    TPack() : test::TPack(kPackPath) {}
};

// The form is recognised by its server edit. A message box or any other modal window does not
// match, so a step meant for the form never runs on the box.
bool IsForm(QWidget* w) { return w->findChild<QLineEdit*>("edtServer") != nullptr; }

// Must be armed before Show. ShowConnection blocks in the dialog's modal loop, so only the pending
// timer can act on the form and end that loop.
void OnForm(std::function<void(QWidget*)> step) { WhenShown(IsForm, std::move(step)); }

// Fills the form as a user would. The checkbox is clicked only when its state differs from the
// wanted one, so one click always lands on the wanted value and the form reacts as it does to a
// real click.
void Enter(QWidget* form, const char* server, bool windows, const char* login, const char* password) {
    Child<QLineEdit>(form, "edtServer")->setText(QString::fromUtf8(server));
    if (Child<QCheckBox>(form, "chkWindowsAuthentication")->isChecked() != windows)
        Click(form, "chkWindowsAuthentication");
    // Login and password are typed even with Windows authentication on. The fifth case types "app"
    // and "secret" this way and expects both lines empty.
    Child<QLineEdit>(form, "edtLogin")->setText(QString::fromUtf8(login));
    Child<QLineEdit>(form, "edtPassword")->setText(QString::fromUtf8(password));
}

// Returns true when all four login widgets are enabled and false when none are. A mixed state
// fails the expectation and also returns false.
bool LoginFieldsEnabled(QWidget* form) {
    bool all = true, none = true;
    for (const char* name : {"lblLogin", "edtLogin", "lblPassword", "edtPassword"}) {
        const bool enabled = Child<QWidget>(form, name)->isEnabled();
        all = all && enabled;
        none = none && !enabled;
    }
    EXPECT_TRUE(all || none) << "the login fields go together";
    return all;
}

class VellacorTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        parentWindow_ = std::make_unique<QWidget>();
    }
    // An empty existing text means a new connection, shown as "New Connection" with "Next >". Any
    // other text is shown as "Connection Properties" with "OK". The steps check the title and
    // button against these.
    std::string Show(const std::string& existing = "") {
        const bool fresh = existing.empty();
        return pack_.ShowConnection(parentWindow_.get(), fresh ? "New Connection" : "Connection Properties",
                                    fresh ? "Next >" : "OK", existing);
    }
    // pack_ is declared first, so parentWindow_ is destroyed before the pack is closed.
    TPack pack_;
    std::unique_ptr<QWidget> parentWindow_;
};

// Server and login are trimmed, while the password is kept exactly, so " p w " stays " p w ".
// Values holding ';', '=', ',' or non-ASCII text pass through unchanged.
TEST_F(VellacorTest, DialogValuesBecomeParameterLines) {
    struct Case {
        const char *server, *login, *password;
        bool windows;
        const char* expected;
    } cases[] = {
        {"dbhost", "sa", "pw", false, "Server=dbhost\r\nWindowsAuthentication=False\r\nLogin=sa\r\nPassword=pw\r\n"},
        {" dbhost\\SALES ", " app ", " p w ", false,
         "Server=dbhost\\SALES\r\nWindowsAuthentication=False\r\nLogin=app\r\nPassword= p w \r\n"},
        {"10.0.0.5,1533", "app", "a;b=c", false,
         "Server=10.0.0.5,1533\r\nWindowsAuthentication=False\r\nLogin=app\r\nPassword=a;b=c\r\n"},
        {"dbhost:1533", "app", "", false,
         "Server=dbhost:1533\r\nWindowsAuthentication=False\r\nLogin=app\r\nPassword=\r\n"},
        // Windows authentication keeps no login and no password, whatever was typed.
        {"dbhost", "app", "secret", true, "Server=dbhost\r\nWindowsAuthentication=True\r\nLogin=\r\nPassword=\r\n"},
        {"d\u00e9p\u00f4t", "J\u00f6rg", "\u00df=;", false,
         "Server=d\u00e9p\u00f4t\r\nWindowsAuthentication=False\r\nLogin=J\u00f6rg\r\nPassword=\u00df=;\r\n"},
    };
    // Each case arms a fresh timer before Show. The step captures c by reference, which stays
    // valid because Show returns before the loop advances.
    for (const Case& c : cases) {
        OnForm([&](QWidget* form) {
            EXPECT_EQ(form->windowTitle(), "New Connection");
            EXPECT_EQ(form->parentWidget(), parentWindow_.get());
            Enter(form, c.server, c.windows, c.login, c.password);
            EXPECT_EQ(LoginFieldsEnabled(form), !c.windows) << c.server;
            Click(form, "btnNext");
        });
        EXPECT_EQ(Show(), c.expected) << c.server;
    }
}

// Keys are read without regard to case. "True" and "true" tick the checkbox, but "yes" does not,
// as the third case shows. A password keeps everything after the first '=', so " x=y " stays
// intact. A missing server line leaves the field empty.
TEST_F(VellacorTest, StoredLinesFillTheDialog) {
    struct Case {
        const char* existing;
        const char *server, *login, *password;
        bool windows;
    } cases[] = {
        {"Server=dbhost\\SALES\r\nWindowsAuthentication=False\r\nLogin=app\r\nPassword=a;b=c\r\n", "dbhost\\SALES",
         "app", "a;b=c", false},
        {"Server=dbhost,1533\r\nWindowsAuthentication=true\r\nLogin=\r\nPassword=\r\n", "dbhost,1533", "", "", true},
        {"server=h\r\nwindowsauthentication=yes\r\nlogin=u\r\npassword= x=y \r\n", "h", "u", " x=y ", false},
        {"Login=u\r\n", "", "u", "", false}, // no server line: an empty server
    };
    for (const Case& c : cases) {
        OnForm([&](QWidget* form) {
            EXPECT_EQ(form->windowTitle(), "Connection Properties");
            EXPECT_EQ(Child<QPushButton>(form, "btnNext")->text(), "OK");
            EXPECT_EQ(Child<QLineEdit>(form, "edtServer")->text().toStdString(), c.server) << c.existing;
            EXPECT_EQ(Child<QCheckBox>(form, "chkWindowsAuthentication")->isChecked(), c.windows) << c.existing;
            EXPECT_EQ(LoginFieldsEnabled(form), !c.windows) << c.existing;
            EXPECT_EQ(Child<QLineEdit>(form, "edtLogin")->text().toStdString(), c.login);
            EXPECT_EQ(Child<QLineEdit>(form, "edtPassword")->text().toStdString(), c.password);
            Click(form, "btnCancel");
        });
        // ShowConnection starts from "untouched", so the empty string means the pack itself wrote
        // an empty answer on cancel.
        EXPECT_EQ(Show(c.existing), "") << "cancelled";
    }
    // Stored lines come back unchanged through OK.
    const std::string stored = "Server=dbhost\\SALES\r\nWindowsAuthentication=False\r\nLogin=app\r\nPassword=a;b=c\r\n";
    // OK with no edits must return the stored text byte for byte.
    OnForm([](QWidget* form) { Click(form, "btnNext"); });
    EXPECT_EQ(Show(stored), stored);
}

// The steps are nested. The form step fills in the values, arms a watcher for the message box,
// then clicks Next. The box step records the text, arms a new form step, then accepts the box. The
// form shows again with the input kept, gets the corrected values and is sent with Next.
TEST_F(VellacorTest, MissingServerOrLoginWarnsAndKeepsTheInput) {
    struct Case {
        // These are a blank server, a server with a non-numeric port, and a blank login. Each is
        // followed by the corrected values expected in the final lines.
        const char *server, *login, *warning, *fixedServer, *fixedLogin;
    } cases[] = {
        {"   ", "app", "You must enter a server name: host, host\\instance, host,port or host:port.", "dbhost", "app"},
        {"dbhost,notaport", "app", "You must enter a server name: host, host\\instance, host,port or host:port.",
         "dbhost,1433", "app"},
        {"dbhost", " ", "You must enter a login name, or choose Windows authentication.", "dbhost", "app"},
    };
    for (const Case& c : cases) {
        std::string warning;
        OnForm([&](QWidget* form) {
            Enter(form, c.server, false, c.login, " pw ");
            WhenShown(IsMessageBox, [&](QWidget* box) {
                warning = static_cast<QMessageBox*>(box)->text().toStdString();
                // This is armed before the box is accepted, so its timer is already waiting when
                // the form comes back.
                OnForm([&](QWidget* again) {
                    // The rejected server text must still be there exactly as typed, spaces
                    // included, along with the password.
                    EXPECT_EQ(Child<QLineEdit>(again, "edtServer")->text().toStdString(), c.server);
                    EXPECT_EQ(Child<QLineEdit>(again, "edtPassword")->text(), " pw ");
                    Enter(again, c.fixedServer, false, c.fixedLogin, " pw ");
                    Click(again, "btnNext");
                });
                static_cast<QMessageBox*>(box)->accept();
            });
            Click(form, "btnNext");
        });
        EXPECT_EQ(Show(), std::string("Server=") + c.fixedServer + "\r\nWindowsAuthentication=False\r\nLogin=" +
                              c.fixedLogin + "\r\nPassword= pw \r\n");
        EXPECT_EQ(warning, c.warning);
    }
}

// The password edit must hide its text, and the style must draw each hidden character as '*'.
TEST_F(VellacorTest, PasswordIsShownAsStars) {
    OnForm([](QWidget* form) {
        auto* password = Child<QLineEdit>(form, "edtPassword");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), '*');
        Click(form, "btnCancel");
    });
    // The answer is ignored; the checks live in the form step.
    Show();
}

// No dialog is shown, so no QApplication is needed. The map has one section and four lines, with
// no CR LF after the last line.
TEST(VellacorExports, FixedAnswers) {
    TPack pack;
    EXPECT_EQ(pack.TextOf("GetConnectionInfoForDatasources"),
              "[Halvornex]\r\nServer=SQLServer\r\nWindowsAuthentication=WindowsAuthentication\r\n"
              "Login=LoginName\r\nPassword=Password");
    auto limit = pack.Bind<zt_GetRefreshIntervalLimitWarning_fn>("GetRefreshIntervalLimitWarning");
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit(), 10);
    // Each warning line is a metric key of the catalogue, "=", the text.
    for (int32_t index : {0, 1}) {
        const std::string line = pack.Warning(index);
        // rfind with start position 0 is a starts-with check on the catalogue's name.
        EXPECT_EQ(line.rfind("SQL Server Performance;", 0), 0u) << line;
        EXPECT_NE(line.find('='), std::string::npos);
    }
    EXPECT_NE(pack.Warning(0).find("VIEW SERVER STATE"), std::string::npos);
    // An empty answer at index 2 ends the list, so the pack gives exactly two warnings.
    EXPECT_EQ(pack.Warning(2), "");
}

// The open port listens; the closed port was bound and then closed. ':' and ',' both separate host
// from port, and surrounding blanks are trimmed. An instance with a port is probed on that port.
// Port 0, 99999, a non-numeric port, an empty server, no server line and an empty text all answer
// false.
TEST(VellacorExports, ConnectionAvailableIsATcpConnectToTheServersPort) {
    TPack pack;
    test::TLoopbackPort open(true), closed(false);
    auto lines = [](const std::string& server) { return "Server=" + server + "\r\nWindowsAuthentication=False\r\n"; };
    struct Case {
        std::string parameters;
        bool available;
    } cases[] = {
        {lines("127.0.0.1:" + open.Port()), true},
        {lines("127.0.0.1," + open.Port()), true},
        {lines(" 127.0.0.1 , " + open.Port() + " "), true},
        {lines("127.0.0.1\\SALES," + open.Port()), true},
        {lines("127.0.0.1:" + closed.Port()), false},
        {lines("127.0.0.1," + closed.Port()), false},
        {lines("127.0.0.1\\SALES," + closed.Port()), false},
        {lines("127.0.0.1\\SALES"), true}, // the port is found by the SQL Browser service at login
        {lines("127.0.0.1,0"), false},
        {lines("127.0.0.1,99999"), false},
        {lines("127.0.0.1,x"), false},
        {lines(""), false},
        {"WindowsAuthentication=True\r\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pack.Available(c.parameters.c_str()), c.available) << c.parameters;
    // A null parameter text must also answer false.
    EXPECT_FALSE(pack.Available(nullptr));
}

// The console functions find the pack through the installed package name. Two warnings match
// indexes 0 and 1 above. A server line alone is enough to probe.
TEST(VellacorBinding, ConsoleCallsReachThePack) {
    App();
    test::TempProgramFolder folder;
    folder.InstallPackage("SQL Server", kPackPath);
    EXPECT_EQ(ListPackageDatasources("SQL Server"), std::vector<std::string>{"Halvornex"});
    EXPECT_EQ(PackRefreshIntervalLimitWarning("SQL Server"), 10);
    EXPECT_EQ(PackCantRetrieveMetricWarnings("SQL Server").size(), 2u);
    test::TLoopbackPort open(true);
    EXPECT_TRUE(PackConnectionAvailable("SQL Server", "Server=127.0.0.1," + open.Port() + "\r\n"));
    // After all these calls the pack must not be left loaded.
    EXPECT_FALSE(test::PackIsLoadedAt(folder.File("Packages/SQL Server/Vellacor.so")));
}

} // namespace
} // namespace zt
