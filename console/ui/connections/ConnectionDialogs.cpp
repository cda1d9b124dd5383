/*
 * Lets the user pick, create, rename, delete, edit and connect stored connections. TfrmConnections
 * shows them as icon lists, one "All Connections" tab plus a tab per installed package, and reads
 * the store again each time it is shown. New runs three steps in turn: TfrmNewConnection1 picks a
 * package, the package's own page returns its settings as text lines, and TfrmNewConnection3 asks
 * for the name until one passes CheckConnectionName and is free. Rename reuses that name page.
 * Being live, connecting, renaming alarms and the hint window are left to the host_ hooks.
 * Threshold files are renamed with their connection, and deleted connections' files go to the
 * trash.
 */
#include "console/ui/connections/ConnectionDialogs.h"

#include "common/FileNameCheck.h"
#include "common/TextUtil.h"
#include "console/core/Misc.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/ui/main/Program.h"

#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace zt {

namespace {

// Each list item keeps its connection's name under this role, and every command reads the name
// from here rather than from the shown caption.
constexpr int ConnectionNameRole = Qt::UserRole + 1; // the stored name of a list item
// Multiplied by the font's average character width to give a cell's width. With a 7-pixel average,
// for example, a cell is 168 pixels wide.
constexpr int ConnectionCaptionChars = 24;           // average characters a caption cell holds

// Every warning of this dialog family goes through the program's notifier as a warning box.
void WarnConnections(const std::string& text) { Notifier().ShowBox(TBoxKind::Warning, text); }

// The connection's name is quoted on its own line, and the refusal (what) follows after a blank
// line.
std::string ConnectionActiveText(const std::string& name, const char* what) {
    return "'" + name + "' is active.\r\n\r\n" + what;
}

// A connection's threshold file and history files go with it: renamed with it, or to the
// trash when it is deleted.
std::string ConnectionThresholdsPath(const std::string& name) { return AppFolder() + "Thresholds/" + name + ".mth"; }

// The error_code overloads never throw. A threshold file that is missing or cannot be moved is
// left as it is, and the key rename that went before still stands.
void MoveConnectionThresholds(const std::string& from, const std::string& to) {
    std::error_code error;
    if (std::filesystem::exists(ConnectionThresholdsPath(from), error))
        std::filesystem::rename(ConnectionThresholdsPath(from), ConnectionThresholdsPath(to), error);
}

// Each of the three files that exists goes to the system trash. When moveToTrash fails, the file
// is removed for good, and a failed removal is ignored.
void TrashDeletedConnectionFiles(const std::string& name) {
    for (const std::string& path : {ConnectionThresholdsPath(name), AppFolder() + "Data/" + name + ".tmp",
                                    AppFolder() + "Data/" + name + ".dat"}) {
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            continue;
        QFile file(QString::fromStdString(path));
        if (!file.moveToTrash())
            std::filesystem::remove(path, error);
    }
}

// On the new-connection pages a focused Cancel answers Enter itself (Enter elsewhere goes on to
// the next page); the other dialogs' rows leave Enter to their default button.
QPushButton* CancelAnsweringEnter(TButtonRow& row) {
    // Setting auto-default lets Cancel take Enter while it has the focus, even though Next or
    // Create is the row's default.
    QPushButton* cancel = row.Add("Cancel", "btnCancel");
    cancel->setAutoDefault(true);
    return cancel;
}

} // namespace

// ---- Names -------------------------------------------------------------------------------------

bool IsConnectionNameChar(char c) {
    // Only ASCII letters, digits, the blank and + , - . = [ ] _ pass. Every byte of a multi-byte
    // UTF-8 character fails, since none of them is in these ranges.
    return c == ' ' || c == '+' || c == ',' || c == '-' || c == '.' || c == '=' || c == '[' ||
           c == ']' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

std::string ForbiddenCharText(const std::string& character) {
    return "Connection names cannot contain a \"" + character + "\" character.";
}

// The checks run in a fixed order: empty name, then characters, then file-name safety, then
// length. The first failure's text is returned, or "" when the name passes. Since all characters
// are ASCII by the time the length is checked, its byte count equals its character count.
std::string CheckConnectionName(const std::string& name) {
    if (name.empty())
        return EmptyConnectionNameText;
    for (size_t i = 0; i < name.size(); ++i)
        if (!IsConnectionNameChar(name[i])) {
            // A character beyond ASCII is shown whole (all its UTF-8 bytes).
            size_t length = 1;
            // The lead byte gives the length of the character: 0xF0 and above means 4 bytes, 0xE0
            // and above 3, 0xC0 and above 2. For "é" (0xC3 0xA9) that is 2 bytes, so the warning
            // shows "é" and not a broken byte. substr stops at the end of the string if the
            // sequence is cut short.
            const auto lead = static_cast<unsigned char>(name[i]);
            if (lead >= 0xC0)
                length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            return ForbiddenCharText(name.substr(i, length));
        }
    std::string why;
    // The name is used to build the threshold and data file paths, so it must also pass the shared
    // file-name check; why receives the reason it fails.
    if (!IsSafeFileName(name, &why))
        return "The connection name cannot be used: " + why;
    if (name.size() > size_t(MaxConnectionNameBytes))
        return "The connection name cannot be used: it is longer than " +
               std::to_string(MaxConnectionNameBytes) + " characters.";
    return {};
}

// Takes the value of the package answer's first line and turns each forbidden byte into '_'. For
// package "Windows" and value "localhost" the result is "Windows - localhost". With no lines the
// result is "Windows - ". The proposal is only a starting text: the name page checks whatever is
// finally entered.
std::string ProposedConnectionName(const std::string& package, const std::vector<std::string>& lines) {
    std::string value = lines.empty() ? std::string() : LineValue(lines.front());
    for (char& c : value)
        if (!IsConnectionNameChar(c))
            c = '_';
    return package + " - " + value;
}

// Every name, package and error is HTML-escaped before it goes into the markup, and entries are
// separated by two line breaks.
std::string FailedConnectionsHtml(const std::vector<TFailedConnection>& failed) {
    std::string html;
    for (size_t i = 0; i < failed.size(); ++i) {
        if (i > 0)
            html += "<BR><BR>";
        html += "<B>" + HtmlEscapeAll(failed[i].Name) + "</B>&nbsp;&nbsp;(" +
                HtmlEscapeAll(failed[i].Package) + ")<BR>" + "<FONT SIZE=\"1\"><BR></FONT>" +
                "<BLOCKQUOTE>" + HtmlEscapeAll(failed[i].Error) + "</BLOCKQUOTE>";
    }
    return html;
}

// ---- TfrmNewConnection1 ------------------------------------------------------------------------

TfrmNewConnection1::TfrmNewConnection1(QWidget* parent) : QDialog(parent) {
    // The first step of New: a package combo and Next. NewConnectionFlow fills the combo before
    // each run and reads the choice after exec returns.
    setObjectName("frmNewConnection1");
    setWindowTitle("New Connection");
    SetDialogBorder(this);
    auto* label = new QLabel("Package:", this);
    cbxPackages = new QComboBox(this);
    cbxPackages->setObjectName("cbxPackages");
    cbxPackages->setMinimumWidth(153);
    auto* buttons = new TButtonRow(this);
    btnNext = buttons->AddDefault("Next >", "btnNext");
    btnCancel = CancelAnsweringEnter(*buttons);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(cbxPackages, 0, 1);
    layout->addWidget(buttons, 1, 1);
    connect(btnNext, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FixClientSize(this, 217, 73);
}

// ---- TfrmNewConnection3 ------------------------------------------------------------------------

TfrmNewConnection3::TfrmNewConnection3(QWidget* parent) : TFormDialog(parent) {
    // The name step of New. RenameConnection also uses it, changing the title and button for the
    // run and setting them back afterwards.
    setObjectName("frmNewConnection3");
    setWindowTitle("New Connection");
    SetDialogBorder(this);
    auto* label = new QLabel("Connection name:", this);
    edtConnectionName = new QLineEdit(this);
    edtConnectionName->setObjectName("edtConnectionName");
    edtConnectionName->setMinimumWidth(153);
    // Lets eventFilter refuse forbidden characters as they are typed.
    edtConnectionName->installEventFilter(this);
    auto* buttons = new TButtonRow(this);
    btnOK = buttons->AddDefault("Create", "btnOK");
    btnCancel = CancelAnsweringEnter(*buttons);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(edtConnectionName, 0, 1);
    layout->addWidget(buttons, 1, 1);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FixClientSize(this, 261, 73);
}

// Typed characters only: a pasted name is checked whole when it is stored.
bool TfrmNewConnection3::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the key press, and returning false lets it reach the edit. Empty
    // text, Backspace, paste and control keys always pass through.
    if (watched == edtConnectionName && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.isEmpty() || key->key() == Qt::Key_Backspace || key->matches(QKeySequence::Paste))
            return false;
        const QChar c = text.at(0);
        const bool control = c.unicode() < 32 || c.unicode() == 127;
        if (control && c.unicode() != 8)
            return false; // Enter, Escape, Tab: keys, not characters of the name
        // Allowed ASCII characters pass. Anything else is refused with a warning naming it, and a
        // surrogate pair is shown as one character.
        if (c.unicode() < 128 && IsConnectionNameChar(char(c.unicode())))
            return false;
        WarnConnections(ForbiddenCharText(text.left(c.isHighSurrogate() ? 2 : 1).toStdString()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Centres the page and puts the caret in the name field, ready for typing or accepting the
// proposal.
void TfrmNewConnection3::FormShow() {
    CenterOnScreen(this);
    edtConnectionName->setFocus();
}

// ---- TfrmFailedConnections ---------------------------------------------------------------------

TfrmFailedConnections::TfrmFailedConnections(QWidget* parent) : QDialog(parent) {
    setObjectName("frmFailedConnections");
    setWindowTitle("Failed Connections");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetDialogFont(this);
    auto* label = new QLabel("The following connection(s) could not be connected:", this);
    htmText = new THtmlPanel(this);
    htmText->setObjectName("htmText");
    // The panel only shows the report: its scroll bar always shows and its text cannot be
    // selected.
    htmText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    htmText->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* buttons = new TButtonRow(this);
    btnClose = buttons->AddDefault("Close", "btnClose");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(htmText, 1);
    layout->addWidget(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumSize(274, 118);
    resize(321, 237);
}

// Replaces the whole panel with the report built from failed; an empty vector leaves the panel
// empty.
void TfrmFailedConnections::SetFailures(const std::vector<TFailedConnection>& failed) {
    htmText->setHtml(QString::fromStdString(FailedConnectionsHtml(failed)));
}

// ---- TfrmConnections ---------------------------------------------------------------------------

TfrmConnections::TfrmConnections(TConnectionsHost host, QWidget* parent)
    : QDialog(parent), host_(std::move(host)) {
    // Both New pages are built once as children of this dialog and reused by every New and Rename.
    setObjectName("frmConnections");
    setWindowTitle("Connections");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetDialogFont(this);
    BuildControls();
    frmNewConnection1 = new TfrmNewConnection1(this);
    frmNewConnection3 = new TfrmNewConnection3(this);
    FixClientSize(this, 433, 329);
}

// Builds a connection list for any tab. It allows several selected items and no in-place editing,
// since renaming goes through the name page. A double-click behaves as Connect.
QListWidget* TfrmConnections::NewListView(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setViewMode(QListView::IconMode);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setIconSize(QSize(32, 32));
    // One caption line under each icon in a cell wide enough for a usual name (the default
    // "Windows - localhost" among them); a longer one is cut with "..." and shown whole in its
    // tool tip. Wrapped at the icon's width, a caption broke at every blank.
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideRight);
    const QFontMetrics metrics(list->font());
    // The cell is at least 32 pixels wide. Its height is the 32-pixel icon, one text line and a
    // 12-pixel margin.
    list->setGridSize(QSize(std::max(32, metrics.averageCharWidth() * ConnectionCaptionChars),
                            32 + metrics.height() + 12));
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { btnConnectClick(); });
    return list;
}

// The All Connections tab is always at index 0. Package tabs are appended later by FormShow, and
// PackageList relies on that order.
void TfrmConnections::BuildControls() {
    pcPackages = new QTabWidget(this);
    pcPackages->setObjectName("pcPackages");
    lvAllConnections = NewListView(pcPackages);
    lvAllConnections->setObjectName("lvAllConnections");
    pcPackages->addTab(lvAllConnections, "All Connections");

    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // The side buttons are not auto-default, so Enter still reaches Connect, the row's default
        // button.
        b->setAutoDefault(false);
        return b;
    };
    btnNew = button("btnNew", "New...");
    btnDelete = button("btnDelete", "Delete");
    btnRename = button("btnRename", "Rename");
    btnProperties = button("btnProperties", "Properties...");
    auto* bottom = new TButtonRow(this);
    btnConnect = bottom->AddDefault("Connect", "btnConnect");
    btnCancel = bottom->Add("Cancel", "btnCancel");

    auto* right = new QVBoxLayout;
    for (QPushButton* b : {btnNew, btnDelete, btnRename, btnProperties})
        right->addWidget(b);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(pcPackages, 1);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(bottom);

    connect(btnNew, &QPushButton::clicked, this, [this] { NewConnectionFlow(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnRename, &QPushButton::clicked, this, [this] { btnRenameClick(); });
    connect(btnProperties, &QPushButton::clicked, this, [this] { btnPropertiesClick(); });
    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmConnections::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow fills the lists first, so that the trace below sees the items and their positions.
    FormShow();
    CenterOnScreen(this);
    // Where each listed connection lies in the dialog, for the lifecycle trace.
    for (int i = 0; i < lvAllConnections->count(); ++i) {
        const QPoint at = lvAllConnections->viewport()->mapTo(
            this, lvAllConnections->visualItemRect(lvAllConnections->item(i)).center());
        TraceLifecycle("30", "connection listed: " + lvAllConnections->item(i)->text().toStdString() + " at " +
                                 std::to_string(at.x()) + "," + std::to_string(at.y()));
    }
    // The hint shows at most once in this dialog's lifetime, and only when the setting is on and
    // the host gives a ShowHint hook. activateWindow brings the focus back from the hint.
    if (GetSettings().GettingStarted_Connections && !GettingStartedShown && host_.ShowHint) {
        GettingStartedShown = true;
        host_.ShowHint(*this);
        activateWindow();
    }
}

void TfrmConnections::hideEvent(QHideEvent* event) {
    // Whatever hint the host opened closes with the dialog.
    if (host_.CloseHint)
        host_.CloseHint();
    QDialog::hideEvent(event);
}

// Runs on each show. It reads the installed packages again and adds a tab for each package that
// has none yet. It then rebuilds icons_ in the same order as Packages, which lets
// RefreshConnectionLists find a package's icon by its index.
void TfrmConnections::FormShow() {
    setEnabled(true);
    Packages = ListInstalledPackages();
    for (const std::string& package : Packages)
        if (!PackageList(package))
            AddPackageTab(package);
    icons_.clear();
    for (const std::string& package : Packages) {
        QImage image;
        try {
            LoadPackageLargeIcon(package, image);
        } catch (const std::exception&) {
            // An icon that fails to load becomes a transparent 32x32 image, so every package still
            // has a slot in icons_.
            image = QImage(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        // Pixels of colour RGB(128,0,128) are treated as background and become transparent.
        pixmap.setMask(pixmap.createMaskFromColor(QColor(128, 0, 128)));
        icons_.emplace_back(pixmap);
    }
    RefreshConnectionLists();
    // The keyboard starts where the work is: New in an empty dialog, else the list.
    if (lvAllConnections->count() == 0)
        btnNew->setFocus();
    else
        lvAllConnections->setFocus();
}

// A tab's caption reads "&" as a mnemonic: the package's own "&" is doubled to show as typed.
// The list is found by its name, which holds the package as it is.
void TfrmConnections::AddPackageTab(const std::string& package) {
    QListWidget* list = NewListView(pcPackages);
    list->setObjectName(QString::fromStdString("lv" + package));
    pcPackages->addTab(list, QString::fromStdString(DoubleAmpersands(package)));
}

// The search starts at index 1, which skips the All Connections list, and matches by object name.
// It returns nullptr when the package has no tab.
QListWidget* TfrmConnections::PackageList(const std::string& package) const {
    const QString name = QString::fromStdString("lv" + package);
    for (int i = 1; i < pcPackages->count(); ++i)
        if (pcPackages->widget(i)->objectName() == name)
            return static_cast<QListWidget*>(pcPackages->widget(i));
    return nullptr;
}

// Clears every tab, All Connections included, before RefreshConnectionLists fills them again.
void TfrmConnections::ClearConnectionLists() {
    for (int i = 0; i < pcPackages->count(); ++i)
        static_cast<QListWidget*>(pcPackages->widget(i))->clear();
}

// Each stored connection is added to the All list and to its package's list when that tab exists.
// The icon index is the package's position in Packages. For example, with Packages {"A","B"}, a
// "B" connection gets icons_[1]. A package that is not installed gives -1 and an item without an
// icon.
void TfrmConnections::RefreshConnectionLists() {
    ClearConnectionLists();
    for (const auto& [name, package] : ListConnections()) {
        const auto found = std::find(Packages.begin(), Packages.end(), package);
        const int image = found == Packages.end() ? -1 : int(found - Packages.begin());
        for (QListWidget* list : {lvAllConnections, PackageList(package)}) {
            if (!list)
                continue;
            auto* item = new QListWidgetItem(QString::fromStdString(name), list);
            item->setData(ConnectionNameRole, QString::fromStdString(name));
            item->setToolTip(QString::fromStdString(name));
            if (image >= 0)
                item->setIcon(icons_[size_t(image)]);
        }
    }
}

// Only the current tab's selection counts, in list order. Names are appended to names without
// clearing it, and the tab's list is returned.
QListWidget* TfrmConnections::GetSelectedConnections(std::vector<std::string>& names) const {
    auto* list = static_cast<QListWidget*>(pcPackages->currentWidget());
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            names.push_back(list->item(i)->data(ConnectionNameRole).toString().toStdString());
    return list;
}

// Checks whether the host reports the connection as live, then checks the name as a file name. On
// the first problem it warns and returns false.
bool TfrmConnections::UsableSelection(const std::string& name, const char* liveText) {
    if (host_.IsLive && host_.IsLive(name)) {
        WarnConnections(ConnectionActiveText(name, liveText));
        return false;
    }
    std::string why;
    if (!IsSafeFileName(name, &why)) {
        WarnConnections("The connection name cannot be used: " + why);
        return false;
    }
    return true;
}

bool TfrmConnections::NewConnectionFlow() {
    frmNewConnection1->cbxPackages->clear();
    for (const std::string& package : ListInstalledPackages())
        frmNewConnection1->cbxPackages->addItem(QString::fromStdString(package));
    frmNewConnection1->cbxPackages->setCurrentIndex(0);
    frmNewConnection1->cbxPackages->setFocus();
    // An empty combo, with no packages installed, counts as Cancel even when Next was pressed.
    if (frmNewConnection1->exec() != QDialog::Accepted || frmNewConnection1->cbxPackages->count() == 0)
        return false;
    const std::string package = frmNewConnection1->cbxPackages->currentText().toStdString();

    std::string answer;
    try {
        // The package's page returns its settings as text; an empty answer means it was cancelled.
        answer = PackShowConnection(this, package, "New Connection", "Next >", "");
    } catch (const std::exception& e) {
        Notifier().ShowBox(TBoxKind::Error, e.what());
        return false;
    }
    if (answer.empty())
        return false;
    const std::vector<std::string> lines = SplitLines(answer);

    std::string text = ProposedConnectionName(package, lines);
    // text keeps the entry exactly as typed, so a refused name shows again for correcting; only
    // the trimmed copy is checked and stored.
    for (;;) {
        frmNewConnection3->edtConnectionName->setText(QString::fromStdString(text));
        if (frmNewConnection3->exec() != QDialog::Accepted)
            return false;
        text = frmNewConnection3->edtConnectionName->text().toStdString();
        const std::string name = Trim(text);
        if (const std::string problem = CheckConnectionName(name); !problem.empty()) {
            WarnConnections(problem);
            continue;
        }
        bool created = false;
        try {
            // A false result means the name is taken, and the name page opens again. An exception
            // ends the whole flow.
            created = CreateConnectionKey(name, package, lines);
        } catch (const std::exception& e) {
            Notifier().ShowBox(TBoxKind::Error, e.what());
            return false;
        }
        if (!created) {
            WarnConnections(ConnectionNameTakenText);
            continue;
        }
        // The lists are rebuilt. Only the new connection is left selected in the All list, and
        // that tab is brought to the front.
        RefreshConnectionLists();
        for (int i = 0; i < lvAllConnections->count(); ++i)
            lvAllConnections->item(i)->setSelected(
                lvAllConnections->item(i)->data(ConnectionNameRole).toString().toStdString() == name);
        pcPackages->setCurrentWidget(lvAllConnections);
        return true;
    }
}

void TfrmConnections::btnRenameClick() {
    std::vector<std::string> names;
    GetSelectedConnections(names);
    if (names.empty()) {
        WarnConnections("There is no connection selected to rename.");
        return;
    }
    // Only the first selected connection is renamed.
    if (!UsableSelection(names.front(), "You cannot rename a connection that is currently active."))
        return;
    RenameFrom = names.front();
    RenameConnection();
}

// Asks again until the user cancels or the rename succeeds. When the new name is taken, the field
// goes back to the old name. The title and button are set back after the loop however it ends, so
// the next New shows "Create".
void TfrmConnections::RenameConnection() {
    frmNewConnection3->setWindowTitle("Rename Connection");
    frmNewConnection3->btnOK->setText("Rename");
    std::string text = RenameFrom;
    for (;;) {
        frmNewConnection3->edtConnectionName->setText(QString::fromStdString(text));
        if (frmNewConnection3->exec() != QDialog::Accepted)
            break;
        text = frmNewConnection3->edtConnectionName->text().toStdString();
        const std::string name = Trim(text);
        if (const std::string problem = CheckConnectionName(name); !problem.empty()) {
            WarnConnections(problem);
            continue;
        }
        if (!RenameConnectionKey(RenameFrom, name)) {
            WarnConnections(RenameNameTakenText);
            text = RenameFrom;
            continue;
        }
        // The threshold file and the alarms follow only after the stored key has been renamed.
        MoveConnectionThresholds(RenameFrom, name);
        if (host_.RenameAlarms)
            host_.RenameAlarms(RenameFrom, name);
        RefreshConnectionLists();
        break;
    }
    frmNewConnection3->setWindowTitle("New Connection");
    frmNewConnection3->btnOK->setText("Create");
}

void TfrmConnections::btnDeleteClick() {
    std::vector<std::string> names;
    GetSelectedConnections(names);
    if (names.empty()) {
        WarnConnections("There is no connection selected to delete.");
        return;
    }
    // The question uses the singular or plural form by the number of connections selected.
    if (Notifier().ShowBox(TBoxKind::Confirmation, names.size() == 1
                                                       ? "Delete selected connection?"
                                                       : "Delete selected connections?") !=
        TBoxAnswer::Yes)
        return;
    for (const std::string& name : names) {
        // Each name is handled on its own: a live or failing connection is skipped with a box
        // while the rest go on. The lists are refreshed once, at the end.
        if (host_.IsLive && host_.IsLive(name)) {
            WarnConnections(ConnectionActiveText(name, "You cannot delete a connection that is currently active."));
            continue;
        }
        try {
            DeleteConnectionKey(name);
        } catch (const std::exception& e) {
            Notifier().ShowBox(TBoxKind::Error, e.what());
            continue;
        }
        // The file paths are built from the name, so files are trashed only when the name passes
        // the file-name check.
        if (IsSafeFileName(name))
            TrashDeletedConnectionFiles(name);
    }
    RefreshConnectionLists();
}

void TfrmConnections::btnPropertiesClick() {
    std::vector<std::string> names;
    GetSelectedConnections(names);
    if (names.empty()) {
        WarnConnections("There is no connection selected.");
        return;
    }
    const std::string name = names.front();
    if (!UsableSelection(name,
                         "You cannot alter the properties of a connection that is currently active."))
        return;
    try {
        // The current settings are loaded into the package's page. Only a non-empty answer is
        // written back, since an empty one means the page was cancelled. A failure to read, show
        // or write ends in an error box.
        const std::vector<std::string> settings = ReadConnectionSettings(name);
        const std::string package = ReadConnectionPackage(name);
        const std::string answer =
            PackShowConnection(this, package, "Connection Properties", "OK", JoinLines(settings));
        const std::vector<std::string> lines = SplitLines(answer);
        if (!lines.empty())
            WriteConnectionSettings(name, lines);
    } catch (const std::exception& e) {
        Notifier().ShowBox(TBoxKind::Error, e.what());
    }
}

void TfrmConnections::btnConnectClick() {
    std::vector<std::string> names;
    GetSelectedConnections(names);
    if (names.empty()) {
        WarnConnections("Please select a connection to connect to.");
        return;
    }
    // One name that fails the file-name check stops the whole connect.
    for (const std::string& name : names) {
        std::string why;
        if (!IsSafeFileName(name, &why)) {
            WarnConnections("The connection name cannot be used: " + why);
            return;
        }
    }
    // The dialog closes only when the host's Connect hook exists and reports success; otherwise it
    // stays open with the same selection.
    if (host_.Connect && host_.Connect(names))
        accept();
}

} // namespace zt
