#pragma once
// The Connections dialog and its two small dialogs (the package of a new connection, and the
// name of a new or renamed connection), and the window that lists the connections a connect
// run could not connect. Connection names become registry keys and file names, so every name
// the user gives is checked whole before it is stored (CheckConnectionName).
#include "console/core/ports/IMainWindowPort.h"
#include "console/forms/FormDialog.h"

#include <QDialog>
#include <QIcon>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace zt {

class THtmlPanel;

inline constexpr char NoPackagesText[] =
    "There are no packages installed. You must install a package\r\nbefore creating or using any "
    "connections.";
inline constexpr char ConnectWhileBusyText[] =
    "You cannot connect whilst other connections are connecting/disconnecting.";
inline constexpr char ConnectWhileLoadingText[] = "You cannot connect whilst custom pages are loading.";
inline constexpr char EmptyConnectionNameText[] =
    "Connection name cannot be empty.\r\n\r\nPlease enter a valid connection name.";
inline constexpr char ConnectionNameTakenText[] =
    "Connection name already exists.\r\n\r\nPlease enter a different connection name.";
// Renaming to a taken name: two carriage returns, as this message always had.
inline constexpr char RenameNameTakenText[] =
    "Connection name already exists.\r\rPlease enter a different connection name.";
inline constexpr int MaxConnectionNameBytes = 200;

// The characters a connection name may hold (backspace is typed, never stored).
bool IsConnectionNameChar(char c);
// "Connection names cannot contain a "<c>" character."
std::string ForbiddenCharText(const std::string& character);
// "" when the trimmed name may be stored; else the warning to show.
std::string CheckConnectionName(const std::string& name);
// Package, " - " and the value of the pack's first answer line, every character a name may
// not hold turned into "_".
std::string ProposedConnectionName(const std::string& package, const std::vector<std::string>& lines);
// The failed list as HTML: name, package and error of each, all escaped.
std::string FailedConnectionsHtml(const std::vector<TFailedConnection>& failed);

// What the Connections dialog needs of the program.
struct TConnectionsHost {
    // Starts a connect run; false (after the warning) when one cannot start now.
    std::function<bool(const std::vector<std::string>&)> Connect;
    std::function<bool(const std::string&)> IsLive;
    // The connection's alarms follow a rename (the alarm list is locked meanwhile).
    std::function<void(const std::string& oldName, const std::string& newName)> RenameAlarms;
    // The connections hint beside the dialog, and its closing.
    std::function<void(QDialog& dialog)> ShowHint;
    std::function<void()> CloseHint;
};

class TfrmNewConnection1 : public QDialog {
public:
    explicit TfrmNewConnection1(QWidget* parent = nullptr);
    QComboBox* cbxPackages;
    QPushButton* btnNext;
    QPushButton* btnCancel;
};

class TfrmNewConnection3 : public TFormDialog {
public:
    explicit TfrmNewConnection3(QWidget* parent = nullptr);
    QLineEdit* edtConnectionName;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FormShow() override;
};

class TfrmFailedConnections : public QDialog {
public:
    explicit TfrmFailedConnections(QWidget* parent = nullptr);
    void SetFailures(const std::vector<TFailedConnection>& failed);
    THtmlPanel* htmText;
    QPushButton* btnClose;
};

class TfrmConnections : public QDialog {
public:
    // What the program plugged in (read by the test of the program's wiring).
    const TConnectionsHost& Host() const { return host_; }
    explicit TfrmConnections(TConnectionsHost host, QWidget* parent = nullptr);

    QTabWidget* pcPackages;
    QListWidget* lvAllConnections;
    QPushButton* btnNew;
    QPushButton* btnDelete;
    QPushButton* btnRename;
    QPushButton* btnProperties;
    QPushButton* btnConnect;
    QPushButton* btnCancel;
    TfrmNewConnection1* frmNewConnection1;
    TfrmNewConnection3* frmNewConnection3;

    std::vector<std::string> Packages;
    std::string RenameFrom;
    bool GettingStartedShown = false;

    bool NewConnectionFlow();
    void RenameConnection();
    // Appends the caption of every selected item of the active tab's list; answers that list.
    QListWidget* GetSelectedConnections(std::vector<std::string>& names) const;
    void RefreshConnectionLists();
    void ClearConnectionLists();
    void AddPackageTab(const std::string& package);
    // The list of a package's tab; null when it has none.
    QListWidget* PackageList(const std::string& package) const;

    void btnDeleteClick();
    void btnRenameClick();
    void btnPropertiesClick();
    void btnConnectClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void FormShow();
    QListWidget* NewListView(QWidget* parent);
    // A refused live or unusable name shows its warning; true when the name may be used.
    bool UsableSelection(const std::string& name, const char* liveText);

    TConnectionsHost host_;
    std::vector<QIcon> icons_;
};

} // namespace zt
