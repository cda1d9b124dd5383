// The page trees' look-ups: names of one layer, the new page's name, rename refusals, roots,
// descendants, pages by identifier and the components of every live connection.
#include "console/ui/main/PageTree.h"

#include "console/core/LiveConnection.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/ConnectionRig.h"
#include "tests/ui/QtTestApp.h"

#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>

namespace zt {
namespace {

// The item is created under parent, which owns it and deletes it with itself, so tests keep only
// raw pointers.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    return item;
}

TEST(PageTree, NewChildrenOfOnePageAreNumberedFromTwo) {
    QTreeWidgetItem root;
    root.setText(0, "Set");
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* item = Child(&root, NewPageName);
        // Each new item is named against its siblings: the first keeps "New Page", later ones get
        // 2, then 3, never 1.
        item->setText(0, UniqueNewPageName(item));
        names.push_back(item->text(0).toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"New Page", "New Page 2", "New Page 3"}));
    // Another layer has its own numbers; a top-level item keeps its caption.
    QTreeWidgetItem* nested = Child(root.child(0), NewPageName);
    EXPECT_EQ(UniqueNewPageName(nested), "New Page");
    QTreeWidgetItem top;
    top.setText(0, NewPageName);
    // A parentless item has no siblings to clash with and keeps its caption.
    EXPECT_EQ(UniqueNewPageName(&top), "New Page");
}

TEST(PageTree, RenameRefusesEmptyQuotedBracketedAndSiblingNames) {
    QTreeWidgetItem root;
    QTreeWidgetItem* edited = Child(&root, "Edited");
    Child(&root, "Disks");
    Child(edited, "Inner");
    struct Case {
        const char* Text;
        std::string Refusal;
    };
    // Empty text, parentheses and both quote kinds are invalid; an exact sibling name is taken,
    // while "disks" passes, so the comparison is case-sensitive. "Inner" is a child, not a
    // sibling, and the item's own name "Edited" is allowed.
    const Case cases[] = {
        {"", PageNameInvalidText},       {"a(b", PageNameInvalidText},
        {"a)b", PageNameInvalidText},    {"a'b", PageNameInvalidText},
        {"a\"b", PageNameInvalidText},   {"Disks", PageNameTakenText},
        {"disks", ""},                   {"Inner", ""},
        {"Edited", ""},                  {"Memory & swap", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageNameRefusal(edited, c.Text), c.Refusal) << c.Text;
    EXPECT_FALSE(SiblingHasName(&root, "Edited")) << "a top-level item has no siblings";
}

TEST(PageTree, RootsDescendantsAndWithin) {
    QTreeWidgetItem root;
    QTreeWidgetItem* a = Child(&root, "a");
    QTreeWidgetItem* a1 = Child(a, "a1");
    QTreeWidgetItem* a11 = Child(a1, "a11");
    QTreeWidgetItem* b = Child(&root, "b");
    std::vector<QTreeWidgetItem*> all;
    CollectSubItems(&root, all);
    // Depth-first, parent before children, without the starting item itself: a, a1, a11, then b.
    EXPECT_EQ(all, (std::vector<QTreeWidgetItem*>{a, a1, a11, b}));
    // Climbs parents until an item has none; a null item gives null.
    EXPECT_EQ(RootTreeItem(a11), &root);
    EXPECT_EQ(RootTreeItem(&root), &root);
    EXPECT_EQ(RootTreeItem(nullptr), nullptr);
    EXPECT_TRUE(IsTreeItemWithin(a11, a));
    // An item counts as within itself, but an ancestor is not within its descendant.
    EXPECT_TRUE(IsTreeItemWithin(a, a));
    EXPECT_FALSE(IsTreeItemWithin(b, a));
    EXPECT_FALSE(IsTreeItemWithin(a, a11));
}

TEST(PageTree, PagesByIdentifierAndComponentsInConnectionOrder) {
    test::ConnectionRig rig;
    TLiveConnection& first = rig.AddConnection("First", "Test", {});
    TLiveConnection& second = rig.AddConnection("Second", "Test", {});
    TMonTemplateHolder canvas;
    // A page without a connection becomes custom; a connection's page is also put in that
    // connection's page list, which the searches below walk.
    auto page = [&](TLiveConnection* live, const char* id) -> TVirtualTemplate& {
        auto owned = std::make_unique<TVirtualTemplate>();
        owned->ID = id;
        owned->LiveConnection = live;
        owned->IsCustom = live == nullptr;
        TVirtualTemplate& added = canvas.AddPage(std::move(owned));
        if (live)
            live->Pages.push_back(&added);
        return added;
    };
    TVirtualTemplate& custom = page(nullptr, "7");
    TVirtualTemplate& ofSecond = page(&second, "7");
    TVirtualTemplate& ofFirst = page(&first, "8");
    TVirtualTemplate& alsoFirst = page(&first, "7");

    // Without a connection, id "7" finds the custom page, though two connection pages share that
    // id.
    EXPECT_EQ(FindPageById(canvas, "7"), &custom);
    // With a connection, only its pages count: "First" answers alsoFirst, whose id matches, not
    // ofFirst with id "8".
    EXPECT_EQ(FindPageById(canvas, "7", &first), &alsoFirst);
    EXPECT_EQ(FindPageById(canvas, "7", &second), &ofSecond);
    EXPECT_EQ(FindPageById(canvas, "9"), nullptr);

    TComponentHolder& s1 = ofSecond.AddComponent();
    TComponentHolder& f1 = ofFirst.AddComponent();
    TComponentHolder& f2 = ofFirst.AddComponent();
    TComponentHolder& f3 = alsoFirst.AddComponent();
    custom.AddComponent(); // no live connection's page
    // Components come connection by connection in list order, each connection's pages in its list
    // order: ofFirst's two, then alsoFirst's, then "Second"'s; the custom page's component is left
    // out.
    EXPECT_EQ(CollectAllComponents(), (std::vector<TComponentHolder*>{&f1, &f2, &f3, &s1}));
    // The canvas owning these pages is destroyed before the rig and its connections, so the
    // connections' page lists are emptied first.
    for (TLiveConnection* live : {&first, &second})
        live->Pages.clear();
}

} // namespace
} // namespace zt
