// The installer, the package manager and the list of installed datasources, offscreen, over
// package archives made by the tests (scripted test pack, copies of the scripted datasource).
#include "console/ui/program/InstallPackage.h"
#include "console/ui/program/InstalledDatasources.h"
#include "console/ui/program/ManagePackages.h"

#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/PackageFuncts.h"
#include "console/core/PackageInstall.h"
#include "tests/support/PackageFolderTest.h"
#include "tests/support/TestPackage.h"
#include "tests/ui/QtTestApp.h"

#include <QBuffer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace zt {
namespace {

using test::TTestPackageDatasource;

// IconBytes paints this colour down column 0. The manager test checks that pixels of this colour
// come back from the list icon with alpha 0, so it has to match the colour the icon loader treats
// as transparent.
const QRgb Purple = qRgb(128, 0, 128);

// A 16 x 16 bitmap of one colour with a purple (transparent) left column.
std::string IconBytes(QRgb color) {
    // Format_RGB32 has no alpha channel. Any transparency seen later in the list therefore comes
    // from the loader keying on the purple column, not from this image.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    for (int y = 0; y < 16; ++y)
        image.setPixel(0, y, Purple);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded as a BMP into the in-memory buffer. Package stores these bytes as the
    // archive's small icon through TTestPackageFiles.SmallIcon.
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

// Runs action as soon as the next modal dialog's event loop runs.
void WhenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

// This fixture builds on test::PackageFolderTest, which gives the tests program_ and notifier_.
// Package writes archives outside the program folder, and Install puts one inside it, loads it and
// scripts its pack.
class PackageDialogs : public test::PackageFolderTest {
protected:
    // LiveConnections() is a shared list that outlives a single test. The connected-package test
    // adds an entry, and clearing it here keeps that entry from blocking removals in later tests.
    ~PackageDialogs() override { LiveConnections().Clear(); }

    // Writes "<name>.zpk" using the datasources, with an icon of that colour; answers its path.
    std::string Package(const std::string& name, const std::vector<TTestPackageDatasource>& datasources,
                        QRgb color = qRgb(0, 128, 0), const std::string& version = "1.2.3") const {
        // Outside keeps the archive away from the program folder, so the installer has to copy it
        // in. For the name "P" the path is "in/P.zpk".
        const std::string path = Outside("in/" + name + ".zpk");
        test::TTestPackageFiles files;
        // The config carries the version string. The default "1.2.3" is what the manager's Version
        // column shows unless a test passes another.
        files.Config = test::TestPackageConfig(name, datasources, version);
        files.Datasources = datasources;
        files.SmallIcon = IconBytes(color);
        test::WriteTestPackage(path, files);
        return path;
    }
    // Installs and loads it and scripts its pack's datasource map (the names as the package lists them).
    void Install(const std::string& name, const std::vector<TTestPackageDatasource>& datasources,
                 QRgb color = qRgb(0, 128, 0), const std::string& version = "1.2.3") {
        // A failed ASSERT in this void helper returns only from Install, not from the calling
        // test. gtest records the failure, but the test body goes on.
        ASSERT_EQ(Package_Install(Package(name, datasources, color, version)), name);
        Datasource_LoadAll(); // as the installer does: a shared datasource's version is then known
        std::string map;
        for (const auto& datasource : datasources)
            map += "[" + datasource.Name + "]\\r\\nComputer=Server\\r\\n";
        // The test pack reads its datasource map from this control file. It must therefore be
        // written before the manager builds its list.
        program_.WriteFile("Packages/" + name + "/TestPack.control", "Map=" + map + "\n");
    }

    // Collects each top-level item's text for every column, row by row. A whole list can then be
    // compared to a nested vector in one EXPECT.
    static std::vector<std::vector<std::string>> Rows(const QTreeWidget* list) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            std::vector<std::string> row;
            for (int column = 0; column < list->columnCount(); ++column)
                row.push_back(list->topLevelItem(i)->text(column).toStdString());
            rows.push_back(row);
        }
        return rows;
    }
    // Pairs each header caption with its column width in pixels, for example "Package 120". Text
    // and layout are then checked in one comparison.
    static std::vector<std::string> Header(const QTreeWidget* list) {
        std::vector<std::string> names;
        for (int column = 0; column < list->columnCount(); ++column)
            names.push_back(list->headerItem()->text(column).toStdString() + " " +
                            std::to_string(list->columnWidth(column)));
        return names;
    }
};

// ---- TfrmInstallPackage ----------------------------------------------------------------------

TEST_F(PackageDialogs, InstallerShowsItsTextsAndLayout) {
    // The form is constructed but not shown. Texts, size and the default button are checked before
    // any show event runs.
    TfrmInstallPackage form;
    EXPECT_EQ(form.windowTitle(), "Install Package");
    EXPECT_EQ(form.lblPackageFile->text(), "Package file:");
    EXPECT_EQ(form.sbBrowse->text(), "...");
    EXPECT_EQ(form.btnOK->text(), "Install");
    EXPECT_TRUE(form.btnOK->isDefault());
    EXPECT_EQ(form.btnCancel->text(), "Cancel");
    EXPECT_EQ(form.size(), QSize(289, 73));
    // Equal minimum and maximum sizes mean the installer cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.odPackage, nullptr) << "the browse dialog is made when it opens";

    // Stale text is set before show. The checks after processEvents show that showing clears the
    // field and gives it focus.
    form.edtPackageFile->setText("left from last time");
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.edtPackageFile->text().isEmpty());
    EXPECT_EQ(form.focusWidget(), form.edtPackageFile);
    form.btnCancel->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(notifier_.Boxes().empty());
}

TEST_F(PackageDialogs, InstallerInstallsTheBrowsedFileClosesAndLoadsTheDatasource) {
    const std::string file = Package("P", {{"DS"}});
    TfrmInstallPackage form;
    form.show();
    // The browse click blocks in the file dialog's modal loop. The zero-delay timer makes this
    // lambda run inside that loop, where odPackage exists.
    WhenModal([&] {
        form.odPackage->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(form.odPackage)->accept(); // QFileDialog hides it
    });
    form.sbBrowse->click();
    // The edit receives the canonical form of the chosen path, so the expectation compares against
    // weakly_canonical rather than the path as written.
    EXPECT_EQ(form.edtPackageFile->text().toStdString(), fs::weakly_canonical(file).string());

    form.btnOK->click();
    EXPECT_FALSE(form.isVisible());
    // A successful install accepts the dialog. InstalledPackage answers the package name read from
    // the archive, here "P".
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.InstalledPackage(), "P");
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"Package \"P\" has been installed successfully."});
    EXPECT_EQ(Datasource_LoadedNames(), std::vector<std::string>{"DS"});
    // The pack library is copied into Packages/<name>, and the datasource is loaded straight away.
    // That is why LoadedNames already lists DS.
    EXPECT_TRUE(fs::exists(program_.File("Packages/P/TestPack.so")));
}

// The browse dialog starts in the program folder (where a build leaves its packages), then in
// the folder of the last package browsed; it is freed when it closes and leaves nothing on the
// screen (its name completer's list goes with it).
TEST_F(PackageDialogs, BrowseStartsInTheProgramFolderThenInTheLastPackagesAndLeavesNothingOpen) {
    // No datasources are needed here, since only the browse dialog is under test.
    const std::string file = Package("P", {});
    TfrmInstallPackage form;
    form.show();
    QString startedIn, title;
    QStringList filters;
    WhenModal([&] {
        // These are read inside the callback because the file dialog exists only while it is open;
        // odPackage is null again after sbBrowse returns.
        startedIn = form.odPackage->directory().absolutePath();
        title = form.odPackage->windowTitle();
        filters = form.odPackage->nameFilters();
        form.odPackage->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(form.odPackage)->accept(); // QFileDialog hides it
    });
    form.sbBrowse->click();
    EXPECT_EQ(fs::path(startedIn.toStdString()), fs::canonical(program_.Path()));
    EXPECT_EQ(title, "Select Package File");
    EXPECT_EQ(filters, QStringList{"Zentharion Package (*.zpk)"});
    EXPECT_EQ(form.odPackage, nullptr);

    // The file's path written into the name field, then Open.
    WhenModal([&] {
        startedIn = form.odPackage->directory().absolutePath();
        // "fileNameEdit" is the object name of the name field in Qt's widget-based file dialog.
        // Typing into it and then accepting goes the way a user's Open would.
        auto* name = form.odPackage->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(file));
        QMetaObject::invokeMethod(form.odPackage, "accept");
        QCoreApplication::processEvents();
        // If the dialog is still visible after the events are processed, the typed name was not
        // taken. Rejecting it lets the blocked browse click return instead of hanging the test.
        if (form.odPackage && form.odPackage->isVisible()) {
            ADD_FAILURE() << "Open did not take the typed file " << name->text().toStdString() << " modal "
                          << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "");
            form.odPackage->reject();
        }
    });
    form.sbBrowse->click();
    // The second browse starts in the folder of the file chosen the first time, not in the program
    // folder.
    EXPECT_EQ(fs::path(startedIn.toStdString()), fs::canonical(fs::path(file).parent_path()));
    EXPECT_EQ(form.edtPackageFile->text().toStdString(), fs::weakly_canonical(file).string());
    QCoreApplication::processEvents();
    // Every top-level widget except the form must be hidden. This covers the file dialog and any
    // completer popup it opened.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && window != &form)
            << window->metaObject()->className() << " is left on the screen";
    form.btnCancel->click();
}

// The edit names the file: a typed name is installed, an empty one is refused; the dialog
// closes either way.
TEST_F(PackageDialogs, InstallerTakesTheNameInTheEditAndClosesWhateverTheOutcome) {
    // The browsed file is put in the edit and then overwritten by typed text. Only "Typed" may end
    // up installed.
    const std::string browsed = Package("Browsed", {});
    const std::string typed = Package("Typed", {});
    TfrmInstallPackage form;
    form.show();
    WhenModal([&] {
        form.odPackage->selectFile(QString::fromStdString(browsed));
        static_cast<QDialog*>(form.odPackage)->accept(); // QFileDialog hides it
    });
    form.sbBrowse->click();
    form.edtPackageFile->setText(QString::fromStdString(typed));
    form.btnOK->click();
    EXPECT_EQ(form.InstalledPackage(), "Typed");
    EXPECT_EQ(ListInstalledPackages(), std::vector<std::string>{"Typed"});

    // Second round: showing empties the edit, so OK finds no file. The dialog still closes,
    // rejected, and InstalledPackage is reset to "".
    notifier_.Clear();
    form.show();
    form.btnOK->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.InstalledPackage(), "");
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"Package file does not exist."});

    // Third round installs the same archive again. The failure also closes the dialog, and the
    // message begins with the already-installed text and goes on after it.
    notifier_.Clear();
    form.show();
    form.edtPackageFile->setText(QString::fromStdString(typed));
    form.btnOK->click();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(notifier_.Texts().size(), 1u);
    EXPECT_TRUE(notifier_.Texts()[0].starts_with("Package \"Typed\" is already installed."));
}

// ---- TfrmManagePackages ----------------------------------------------------------------------

TEST_F(PackageDialogs, ManagerShowsItsTextsAndLayout) {
    TfrmManagePackages form;
    EXPECT_EQ(form.windowTitle(), "Manage Packages");
    // Three columns, each checked with its width.
    EXPECT_EQ(Header(form.lvPackages), (std::vector<std::string>{"Package 120", "Version 70", "Uses Datasource(s) 180"}));
    EXPECT_EQ(form.btnInstall->text(), "Install...");
    EXPECT_EQ(form.btnRemove->text(), "Remove");
    EXPECT_EQ(form.btnClose->text(), "Close");
    EXPECT_EQ(form.size(), QSize(413, 225));
    // Unlike the installer, the manager can be resized down to this minimum.
    EXPECT_EQ(form.minimumSize(), QSize(337, 123));
    form.show();
    form.btnClose->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(PackageDialogs, ManagerListsEachPackageWithItsVersionSortedDatasourcesAndOwnIcon) {
    // The datasources are given unsorted and in mixed case. The expected "alpha, Mid, Zeta" shows
    // them sorted ignoring case and joined with ", ". The rows keep install order, so Windows
    // comes before Other.
    Install("Windows", {{"Zeta"}, {"alpha"}, {"Mid"}}, qRgb(255, 0, 0), "3.2.1");
    Install("Other", {}, qRgb(0, 0, 255), "1.0.0");
    TfrmManagePackages form;
    form.show();

    EXPECT_EQ(Rows(form.lvPackages), (std::vector<std::vector<std::string>>{{"Windows", "3.2.1", "alpha, Mid, Zeta"},
                                                                             {"Other", "1.0.0", ""}}));
    // Both icons are rendered at 16 x 16. Pixel (8,8) lies in the filled area and (0,8) in the
    // purple column.
    const QImage red = form.lvPackages->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
    const QImage blue = form.lvPackages->topLevelItem(1)->icon(0).pixmap(16, 16).toImage();
    EXPECT_EQ(red.pixel(8, 8), qRgb(255, 0, 0));
    EXPECT_EQ(blue.pixel(8, 8), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(red.pixel(0, 8)), 0) << "purple is transparent";
    EXPECT_TRUE(notifier_.Boxes().empty());
}

TEST_F(PackageDialogs, ManagerRemovesTheSelectedPackageOnlyWhenOneIsSelectedAndConfirmed) {
    // Both packages list the datasource Shared.
    Install("P1", {{"Shared"}});
    Install("P2", {{"Shared"}});
    TfrmManagePackages form;
    form.show();

    // With nothing selected, Remove only shows the selection message.
    form.btnRemove->click();
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"You must select a package to remove first."});

    form.lvPackages->topLevelItem(0)->setSelected(true);
    notifier_.Clear();
    // The queued No makes the confirmation decline, so both rows stay.
    notifier_.AnswerNext(TBoxAnswer::No);
    form.btnRemove->click();
    EXPECT_EQ(form.lvPackages->topLevelItemCount(), 2);

    notifier_.Clear();
    // No answer is queued this time, and the removal goes ahead after the question.
    form.btnRemove->click();
    EXPECT_EQ(notifier_.Texts().front(), "Remove package \"P1\"?");
    EXPECT_EQ(Rows(form.lvPackages), (std::vector<std::vector<std::string>>{{"P2", "1.2.3", "Shared"}}));
    EXPECT_EQ(ListInstalledPackages(), std::vector<std::string>{"P2"});
    // The shared datasource's files stay while another installed package still lists it.
    EXPECT_TRUE(fs::exists(program_.File("Datasources/Shared/TestDatasource.so"))) << "P2 still uses it";

    // Installed again with another icon, the package shows the new one.
    Install("P1", {{"Shared"}}, qRgb(0, 0, 255));
    // FormShow is called directly to rebuild the list without hiding the form. The reinstalled P1
    // now comes second, and its row must show the blue icon rather than the old green one.
    form.FormShow();
    ASSERT_EQ(form.lvPackages->topLevelItemCount(), 2);
    EXPECT_EQ(form.lvPackages->topLevelItem(1)->icon(0).pixmap(16, 16).toImage().pixel(8, 8), qRgb(0, 0, 255));
}

TEST_F(PackageDialogs, ManagerInstallsThroughTheInstallerAndListsAgain) {
    const std::string file = Package("New", {{"DS"}});
    TfrmInstallPackage installer;
    // The manager is handed this installer, so the test can drive the same instance from inside
    // its modal loop.
    TfrmManagePackages form(nullptr, &installer);
    form.show();
    EXPECT_EQ(form.lvPackages->topLevelItemCount(), 0);

    // btnInstall opens the installer modally. This callback fills in the file and clicks OK, and
    // the manager then lists again.
    WhenModal([&] {
        installer.edtPackageFile->setText(QString::fromStdString(file));
        // The pack is asked for its map as soon as the list is built again.
        program_.WriteFile("Packages/New/TestPack.control", "Map=[DS]\\r\\nComputer=Server\n");
        installer.btnOK->click();
    });
    form.btnInstall->click();
    EXPECT_EQ(Rows(form.lvPackages), (std::vector<std::vector<std::string>>{{"New", "1.2.3", "DS"}}));
    EXPECT_EQ(Datasource_LoadedNames(), std::vector<std::string>{"DS"});
}

// Three packages are installed, and then the middle one's library is deleted.
TEST_F(PackageDialogs, APackThatCannotBeLoadedStopsTheListingAndItsRemoval) {
    Install("First", {});
    Install("Broken", {});
    Install("Last", {});
    fs::remove(program_.File("Packages/Broken/TestPack.so"));
    TfrmManagePackages form;
    form.show();

    // Listing stops at the pack that cannot load. First is shown, Last is not, and the load error
    // is reported once.
    EXPECT_EQ(Rows(form.lvPackages), (std::vector<std::vector<std::string>>{{"First", "1.2.3", ""}}));
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"Package_LoadLibrary: Library not found"});

    notifier_.Clear();
    form.lvPackages->topLevelItem(0)->setSelected(true);
    // Removing First asks for confirmation and then stops on the same load error. The row stays
    // and all three packages remain installed.
    form.btnRemove->click();
    EXPECT_EQ(notifier_.Texts(), (std::vector<std::string>{"Remove package \"First\"?",
                                                           "Package_LoadLibrary: Library not found"}));
    EXPECT_EQ(form.lvPackages->topLevelItemCount(), 1);
    EXPECT_EQ(ListInstalledPackages(), (std::vector<std::string>{"First", "Broken", "Last"}));
}

TEST_F(PackageDialogs, ManagerRefusesToRemoveAConnectedPackage) {
    Install("P", {{"DS"}});
    // A live connection whose PackageName is P blocks its removal before any confirmation is
    // asked.
    auto live = std::make_unique<TLiveConnection>("Server A");
    live->PackageName = "P";
    LiveConnections().Add(std::move(live));
    TfrmManagePackages form;
    form.show();
    form.lvPackages->topLevelItem(0)->setSelected(true);
    form.btnRemove->click();
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"There is a connection currently active that is using this "
                                                          "package.\r\nYou must disconnect the connection(s) before "
                                                          "removing it."});
    EXPECT_EQ(form.lvPackages->topLevelItemCount(), 1);
}

// ---- TfrmInstalledDatasources ----------------------------------------------------------------

TEST_F(PackageDialogs, InstalledDatasourcesListsEachWithItsCatalogueVersion) {
    // Alpha ships in both packages with the same version and appears only once in the list.
    Install("P1", {{"Zeta", "2.0"}, {"Alpha", "1.5"}});
    Install("P2", {{"Alpha", "1.5"}, {"Beta", "0.9"}});
    // A registry entry for a datasource that was never loaded. It is listed with an empty version.
    TRegStore().SetString(DatasourcesKeyPath, "NotLoaded", "Gone.so");
    TfrmInstalledDatasources form;
    EXPECT_EQ(form.windowTitle(), "Installed Datasources");
    EXPECT_EQ(Header(form.lvDatasources), (std::vector<std::string>{"Datasource 150", "Version 70"}));
    EXPECT_EQ(form.btnClose->text(), "Close");
    EXPECT_TRUE(form.btnClose->isDefault());
    EXPECT_EQ(form.size(), QSize(265, 193));
    EXPECT_EQ(form.minimumSize(), QSize(235, 124));

    form.show();
    // Rows follow first appearance across P1 and then P2, not name order. The registry-only entry
    // comes last.
    EXPECT_EQ(Rows(form.lvDatasources), (std::vector<std::vector<std::string>>{
                                            {"Zeta", "2.0"}, {"Alpha", "1.5"}, {"Beta", "0.9"}, {"NotLoaded", ""}}));
    form.btnClose->click();
    EXPECT_FALSE(form.isVisible());
}

} // namespace
} // namespace zt
