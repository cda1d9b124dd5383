#include "freeze-notifier/KelvarisMain.h"

#include "common/FreezeToken.h"
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "common/TextFile.h"
#include "freeze-notifier/ConsoleProcess.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zt {

namespace {

const char kCaption[] = "Zentharion Error";
const char kMailSubject[] = "Zentharion Bug Report";
const char kSupportEmailName[] = "SupportEmail";

// Client area and the margins the anchored controls keep to its right and bottom edges.
constexpr int kClientWidth = 549, kClientHeight = 280;
constexpr int kMinWidth = 421, kMinHeight = 143;
constexpr int kMemoRightGap = 16, kMemoBottomGap = 67; // 549 - 533, 280 - 213
constexpr int kButtonBottomGap = 32;                   // 280 - 248
constexpr int kCloseRightGap = 69;                     // 549 - 480

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string OwnProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string ReportFile() { return NotifierFolder() + FreezeReportFileName; }

QPushButton* Button(const char* text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

std::string NotifierFolder() {
    if (const char* home = std::getenv("ZENTHARION_HOME"); home && *home)
        return WithSlash(home);
    return OwnProgramFolder();
}

int RunKelvaris(int argc, char** argv) {
    if (argc < 2 || !IsFreezeStartToken(argv[1]))
        return 0;
    // Stands for the window class the console looks for; a folder without write access
    // only costs the one-notifier rule, not the report.
    TFreezeNotifierLock lock;
    if (lock.Acquire(NotifierFolder()) == TFreezeNotifierLock::TResult::HeldElsewhere)
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(FreezeNotifierClassName); // also the X11 window class
    TfrmMain form(argc > 2 ? argv[2] : "", argc > 3 ? argv[3] : "");
    form.show();
    return app.exec();
}

std::string ReportNotKeptText(const std::string& reportFile, const std::string& reason) {
    // Outside text shown as plain text, cut to what a sentence of the system needs.
    constexpr size_t MaxReasonBytes = 1000;
    return "The bug report could not be kept in \"" + reportFile + "\": " + reason.substr(0, MaxReasonBytes) +
           ".\r\n\r\nThe Zentharion process can still be ended with \"Terminate Zentharion\".";
}

TfrmMain::TfrmMain(std::string processIdArgument, std::string reportNotKept, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      processIdArgument_(std::move(processIdArgument)),
      reportNotKept_(std::move(reportNotKept)),
      mail_(std::make_unique<TMailHandover>(NotifierFolder())) {
    setWindowTitle(kCaption);
    QFont font("Tahoma", 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    BuildControls();
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kClientWidth, kClientHeight);
    LayoutControls();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BuildControls() {
    Label1 = new QLabel(
        "The Zentharion application process seems to have frozen. The bug report is below.", this);
    Label1->setTextFormat(Qt::PlainText);

    memBugReport = new QPlainTextEdit(this);
    memBugReport->setReadOnly(true);
    memBugReport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono("Courier New", 8);
    mono.setStyleHint(QFont::TypeWriter);
    memBugReport->setFont(mono);

    btnEmailBugReport = Button("Email bug report", this);
    btnTerminate = Button("Terminate Zentharion", this);
    btnClose = Button("Close", this);

    connect(btnEmailBugReport, &QPushButton::clicked, this, [this] { btnEmailBugReportClick(); });
    connect(btnTerminate, &QPushButton::clicked, this, [this] { btnTerminateClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

// Fixed places, anchored as the window was designed: the memo follows all four edges, the
// buttons the bottom, Close also the right edge.
void TfrmMain::LayoutControls() {
    const int w = width(), h = height();
    Label1->move(8, 8);
    Label1->adjustSize();
    memBugReport->setGeometry(8, 28, w - kMemoRightGap, h - kMemoBottomGap);
    btnEmailBugReport->setGeometry(8, h - kButtonBottomGap, 105, 25);
    btnTerminate->setGeometry(120, h - kButtonBottomGap, 129, 25);
    btnClose->setGeometry(w - kCloseRightGap, h - kButtonBottomGap, 61, 25);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

void TfrmMain::CentreOnScreen() {
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The report is read once; showing the window again after the mail step keeps it.
    if (!event->spontaneous() && !shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TfrmMain::FormShow() {
    if (!reportNotKept_.empty()) {
        // No report to show or mail; what is in its place is not this program's to read.
        memBugReport->setPlainText(QString::fromStdString(ReportNotKeptText(ReportFile(), reportNotKept_)));
        btnEmailBugReport->setEnabled(false);
        CentreOnScreen();
        return;
    }
    std::string text, error;
    if (!LoadTextFromFile(ReportFile(), text, &error)) {
        // Nothing to show: go away without a word.
        hide();
        QMetaObject::invokeMethod(this, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        return;
    }
    reportText_ = text;
    reportLoaded_ = true;
    memBugReport->setPlainText(QString::fromStdString(text));
    CentreOnScreen();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TfrmMain::FormClose() {
    // The report is removed once read; what stands in its place when none was kept is left.
    if (reportNotKept_.empty())
        std::remove(ReportFile().c_str());
}

TMailMessage TfrmMain::BugReportMail() const {
    TMailMessage mail;
    ReadRegString(ProductKeyPath, kSupportEmailName, &mail.To); // read-only; "" when unset
    mail.Subject = kMailSubject;
    mail.Body = reportText_;
    return mail;
}

void TfrmMain::btnEmailBugReportClick() {
    hide();
    std::string error;
    const bool handed = mail_->ComposeMail(BugReportMail(), &error);
    show();
    if (!handed)
        ShowMessage(error);
}

void TfrmMain::btnTerminateClick() {
    long long pid = 0;
    if (!ParseProcessId(processIdArgument_, &pid)) {
        // The window stays: nothing was ended.
        ShowMessage("\"" + processIdArgument_ + "\" is not a valid process id.");
        return;
    }
    const TEndConsoleOutcome outcome = EndConsoleProcess(pid, ConsoleFolders());
    if (outcome.Result == TEndConsoleResult::NotTheConsole)
        ShowMessage(outcome.Text);
    close();
}

void TfrmMain::btnCloseClick() { close(); }

std::vector<std::string> TfrmMain::ConsoleFolders() const {
    return {NotifierFolder(), OwnProgramFolder()};
}

void TfrmMain::SetMailHandover(std::unique_ptr<TMailHandover> mail) { mail_ = std::move(mail); }

void TfrmMain::SetMessageSink(std::function<void(const std::string&)> sink) {
    messageSink_ = std::move(sink);
}

void TfrmMain::ShowMessage(const std::string& text) {
    if (messageSink_) {
        messageSink_(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, kCaption, QString::fromStdString(text), QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace zt
