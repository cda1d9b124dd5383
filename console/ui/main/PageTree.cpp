/*
 * Walks tree items through their parent and child links, and scans the canvas pages and the live
 * connections' pages; nothing here keeps state. The naming helpers build on SiblingHasName, so a
 * name counts as taken only among the children of the same parent, and top-level items never
 * clash.
 */
#include "console/ui/main/PageTree.h"

#include "console/core/LiveConnection.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"

#include <QTreeWidgetItem>

#include <algorithm>

namespace zt {

bool SiblingHasName(const QTreeWidgetItem* item, const QString& text) {
    const QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    // A top-level item has no parent to hold siblings, so no name of its own layer can be taken.
    if (!parent)
        return false;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i) != item && parent->child(i)->text(0) == text)
            return true;
    return false;
}

QTreeWidgetItem* RootTreeItem(QTreeWidgetItem* item) {
    while (item && item->parent())
        item = item->parent();
    return item;
}

void CollectSubItems(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& list) {
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i) {
        list.push_back(item->child(i));
        CollectSubItems(item->child(i), list);
    }
}

bool IsTreeItemWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* other) {
    for (; item; item = item->parent())
        if (item == other)
            return true;
    return false;
}

QString UniqueNewPageName(const QTreeWidgetItem* item) {
    QString name = item->text(0);
    // The caption itself is tried first, even when it is not "New Page". For example, with
    // siblings "New Page" and "New Page 2", a caption of "New Page" gives "New Page 3". At the top
    // level the caption comes back unchanged.
    for (int number = 2; SiblingHasName(item, name); ++number)
        name = QStringLiteral("%1 %2").arg(QLatin1String(NewPageName)).arg(number);
    return name;
}

std::string PageNameRefusal(const QTreeWidgetItem* item, const QString& text) {
    static const QString forbidden = QStringLiteral("()'\"");
    // An empty text or one with a parenthesis or a quote of either kind gets the invalid-name
    // warning before the sibling check runs, so an empty name never reports a clash.
    if (text.isEmpty() || std::any_of(text.begin(), text.end(),
                                      [](QChar c) { return forbidden.contains(c); }))
        return PageNameInvalidText;
    if (SiblingHasName(item, text))
        return PageNameTakenText;
    return {};
}

TVirtualTemplate* FindPageById(const TMonTemplateHolder& canvas, const std::string& id,
                               const TLiveConnection* connection) {
    for (const auto& page : canvas.Pages)
        if (page->ID == id && (!connection || page->LiveConnection == connection))
            return page.get();
    return nullptr;
}

std::vector<TComponentHolder*> CollectAllComponents() {
    std::vector<TComponentHolder*> list;
    for (TLiveConnection* live : LiveConnections().Items())
        for (IPagePort* port : live->Pages)
            if (auto* page = dynamic_cast<TVirtualTemplate*>(port))
                for (const auto& component : page->Components)
                    list.push_back(component.get());
    return list;
}

} // namespace zt
