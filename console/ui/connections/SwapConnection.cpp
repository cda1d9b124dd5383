/*
 * Lets the user replace a connection that a page set names with a live connection that serves the
 * same package. AskToSwapConnection first asks a yes/no question. On Yes it sets the connection
 * and package names, clears the earlier choice and runs the dialog modally. FormShow refills the
 * list on every showing, and an empty list closes the dialog with a warning once the event loop
 * runs. OK or a double-click looks the chosen name up again, and the dialog is accepted only if
 * that connection still exists.
 */
#include "console/ui/connections/SwapConnection.h"

#include "console/core/LiveConnection.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/widgets/PagesFile.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zt {

TfrmSwapConnection::TfrmSwapConnection(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Swap Connection");
    SetDialogBorder(this);
    lblText = new QLabel(this);
    lblText->setWordWrap(true);
    lbConnections = new QListWidget(this);
    lbConnections->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblText);
    layout->addWidget(lbConnections, 1);
    layout->addWidget(MakeOkCancelRow());
    // A double-click goes through the same path as OK, so the name is looked up again there as
    // well.
    connect(lbConnections, &QListWidget::itemDoubleClicked, this, [this] { btnOKClick(); });
    resize(260, 220);
}

void TfrmSwapConnection::FormShow() {
    CenterOnScreen(this);
    // Cleared on every showing, so a choice made in an earlier run never survives a Cancel.
    SelectedConnection = nullptr;
    lblText->setText(QString::fromStdString("Swap \"" + ConnectionName + "\" (" + PackageName + ") for:"));
    lbConnections->clear();
    LiveConnections().ForEach([&](TLiveConnection& live) {
        // Package names must match exactly; every other live connection is left out of the list.
        if (live.PackageName == PackageName)
            lbConnections->addItem(QString::fromStdString(live.Name));
    });
    // The close is put off through a zero-delay timer, so it runs once the event loop has finished
    // showing the dialog.
    if (lbConnections->count() == 0)
        QTimer::singleShot(0, this, [this] { CloseWhenEmpty(); });
}

// Told once the dialog is up, which then closes itself.
void TfrmSwapConnection::CloseWhenEmpty() {
    // By the time the timer fires, the dialog may already be closed or the list refilled; in
    // either case nothing happens.
    if (!isVisible() || lbConnections->count() > 0)
        return;
    Notifier().ShowBox(TBoxKind::Warning, "There are no " + PackageName + " connections currently active.");
    reject();
}

void TfrmSwapConnection::btnOKClick() {
    // The list allows a single selection only, so back() is the one chosen item.
    const QList<QListWidgetItem*> selected = lbConnections->selectedItems();
    if (selected.isEmpty()) {
        Notifier().ShowBox(TBoxKind::Warning, "Please select a connection.");
        return;
    }
    // A connection gone meanwhile is no choice.
    SelectedConnection = FindLiveConnection(selected.back()->text().toStdString());
    // If the name no longer finds a connection, the dialog is rejected, and the caller gets null
    // just as it would for Cancel.
    if (SelectedConnection)
        accept();
    else
        reject();
}

TLiveConnection* AskToSwapConnection(TfrmSwapConnection& dialog, const std::string& connection,
                                     const std::string& package) {
    // Any answer other than Yes returns null without ever showing the dialog.
    if (Notifier().ShowBox(TBoxKind::Confirmation, SwapQuestionText(connection, package)) != TBoxAnswer::Yes)
        return nullptr;
    dialog.ConnectionName = connection;
    dialog.PackageName = package;
    dialog.SelectedConnection = nullptr;
    // SelectedConnection is read only for Accepted; every other result gives null.
    return dialog.exec() == QDialog::Accepted ? dialog.SelectedConnection : nullptr;
}

} // namespace zt
