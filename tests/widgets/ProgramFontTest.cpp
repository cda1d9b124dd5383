#include "console/widgets/draw/ProgramFont.h"

#include "tests/ui/QtTestApp.h"

#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace zt {
namespace {

// The rig calls SetProgramFont as start-up does; a dialog that sets no font of its own must
// be laid out in Tahoma 8 (or the face standing in for it), never the desktop's default.
TEST(ProgramFont, DialogsWithoutAFontOfTheirOwnGetTahomaEight) {
    SetProgramFont(); // a second call changes nothing
    QDialog dialog;
    auto* label = new QLabel("Edit as description", &dialog);
    const QFontInfo info(label->font());
    EXPECT_EQ(label->font().family(), "Tahoma");
    EXPECT_EQ(label->font().pointSize(), 8);
    const QString expected =
        QFile::exists("/usr/share/wine/fonts/tahoma.ttf") ? QStringLiteral("Tahoma") : QStringLiteral("Liberation Sans");
    EXPECT_EQ(info.family(), expected);
}

TEST(ProgramFont, TahomaFallsBackToFacesOfItsWidthBeforeTheDesktopDefault) {
    // Qt keeps family names in lower case.
    EXPECT_EQ(QFont::substitutes("Tahoma").join(", ").toStdString(), "liberation sans, dejavu sans condensed");
}

} // namespace
} // namespace zt
