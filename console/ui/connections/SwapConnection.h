#pragma once
// "Swap Connection": while a custom page set opens, a connection it names that is not live
// (or serves another package) can be swapped for a live connection of the same package.
// One instance lives for the whole run. GUI thread only.
#include "console/forms/FormDialog.h"

#include <string>

class QLabel;
class QListWidget;
class QPushButton;

namespace zt {

class TLiveConnection;

class TfrmSwapConnection : public TOkCancelDialog {
public:
    explicit TfrmSwapConnection(QWidget* parent = nullptr);

    // Set by the caller: the connection to replace and its package.
    std::string ConnectionName, PackageName;
    // After it closes: the live connection chosen; null when none was.
    TLiveConnection* SelectedConnection = nullptr;

    // Handlers, public so tests drive what a click does.
    void btnOKClick() override;

    QLabel* lblText;
    QListWidget* lbConnections;

private:
    void FormShow() override;
    void CloseWhenEmpty();
};

// The question for a set's connection that is not live, then the dialog: the live connection
// chosen, or null for No, Cancel or no connection of the package (the set is then not
// opened). What ResolvePageConnections asks (TSwapQuestion).
TLiveConnection* AskToSwapConnection(TfrmSwapConnection& dialog, const std::string& connection,
                                     const std::string& package);

} // namespace zt
