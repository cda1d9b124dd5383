#pragma once
// Look-ups over the page trees and the page canvas: tree items and their pages, page names of
// one layer, and the components of every live connection.
//
// Threads: GUI thread only.
#include <QString>

#include <string>
#include <vector>

class QTreeWidgetItem;

namespace zt {

class TComponentHolder;
class TLiveConnection;
class TMonTemplateHolder;
class TVirtualTemplate;

inline constexpr char PageNameInvalidText[] =
    "The page name cannot be empty and cannot contain quotes or parathesis.";
inline constexpr char PageNameTakenText[] =
    "The page name cannot be the same as another page in the same layer.";
inline constexpr char NewPageName[] = "New Page";

// Whether another child of item's parent has exactly that text (case-sensitive); false for a
// top-level item.
bool SiblingHasName(const QTreeWidgetItem* item, const QString& text);
// The top-level ancestor (the item itself when it has no parent); null for null.
QTreeWidgetItem* RootTreeItem(QTreeWidgetItem* item);
// Appends every descendant of item, depth first, each child before its own children.
void CollectSubItems(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& list);
// Whether item is other or one of its descendants.
bool IsTreeItemWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* other);
// item's caption, or "New Page " and 2, 3, ... while a sibling has it: the first free name.
QString UniqueNewPageName(const QTreeWidgetItem* item);
// Why text cannot name item's page (the warning), or "" when it can.
std::string PageNameRefusal(const QTreeWidgetItem* item, const QString& text);

// The first page of the canvas with that identifier and, when connection is given, of that
// live connection; null when none.
TVirtualTemplate* FindPageById(const TMonTemplateHolder& canvas, const std::string& id,
                               const TLiveConnection* connection = nullptr);
// Every component holder of every page of every live connection: connections in the order of
// LiveConnections, pages in each connection's order, holders in page order.
std::vector<TComponentHolder*> CollectAllComponents();

} // namespace zt
