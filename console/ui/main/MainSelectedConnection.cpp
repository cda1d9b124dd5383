// TfrmMain::SelectedPackageConnection: the live connection whose package pages the package
// tree's selection lies under.
#include "console/ui/main/Main.h"

#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"

#include <QTreeWidget>

namespace zt {

// The root item's caption is the connection's name with the page count after it (names are
// stored trimmed).
TLiveConnection* TfrmMain::SelectedPackageConnection() const {
    QTreeWidgetItem* item = tvTemplates ? tvTemplates->currentItem() : nullptr;
    if (!item)
        return nullptr;
    while (item->parent())
        item = item->parent();
    return LiveConnections().Find(PageNameFromCaption(item->text(0).toStdString()));
}

} // namespace zt
