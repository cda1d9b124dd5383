/*
 * Tests the console's form controls: a digit filter on line edits, whole-number parsing, an
 * up/down stepper, an HTML panel and a colour box. Each test builds one control on its own, drives
 * it as a user would by typing, pasting, clicking or selecting, and then checks the resulting text
 * or value. Each case therefore states one rule the control keeps.
 */
#include "console/forms/FormControls.h"

#include "tests/support/TempProgramFolder.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/QtTestApp.h"

#include <QImage>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace zt {
namespace {

// One typing case: the edit's text before, the filter's digit limit, whether all text is selected
// first, the key typed and the text expected after.
struct KeyCase {
    const char* Before;
    int MaxDigits;
    bool SelectAll;
    QChar Typed;
    const char* After;
};

// gtest calls PrintTo to name a failing parameter, so a failure reads like "12" max 5 typed a
// instead of raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << '"' << c.Before << "\" max " << c.MaxDigits << (c.SelectAll ? " selected" : "")
        << " typed " << char(c.Typed.unicode());
}

class DigitKeyFilter : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DigitKeyFilter, LetsOnlyDigitsAndBackspaceThroughWithinTheLimit) {
    const KeyCase& c = GetParam();
    QLineEdit edit;
    InstallDigitKeyFilter(&edit, c.MaxDigits);
    edit.setText(c.Before);
    if (c.SelectAll)
        edit.selectAll();
    test::TypeChar(&edit, c.Typed);
    EXPECT_EQ(edit.text().toStdString(), c.After);
}

// Letters, minus and space are dropped and backspace removes the last digit. A full edit takes no
// further digit unless its text is selected, in which case the digit replaces it. With a limit of
// 0 a seventh digit is still taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, DigitKeyFilter,
    ::testing::Values(KeyCase{"12", 5, false, '3', "123"}, KeyCase{"12", 5, false, 'a', "12"},
                      KeyCase{"12", 5, false, '-', "12"}, KeyCase{"12", 5, false, ' ', "12"},
                      KeyCase{"12", 5, false, '\b', "1"}, KeyCase{"12345", 5, false, '6', "12345"},
                      KeyCase{"12345", 5, true, '6', "6"}, KeyCase{"999", 3, false, '9', "999"},
                      KeyCase{"123456", 0, false, '7', "1234567"}));

// Pasting six digits into a four-digit edit keeps the first four rather than refusing the paste.
TEST(DigitKeyFilter, CutsPastedTextToTheLimit) {
    QLineEdit edit;
    InstallDigitKeyFilter(&edit, 4);
    edit.insert("123456");
    EXPECT_EQ(edit.text(), "1234");
}

TEST(NumberFromText, ReadsOnlyWholeDecimalNumbers) {
    EXPECT_EQ(NumberFromText("25"), 25);
    EXPECT_EQ(NumberFromText("0"), 0);
    EXPECT_EQ(NumberFromText("0007"), 7);
    // Leading or trailing spaces, trailing letters, the empty string and a number too large to fit
    // all give no value, while leading zeros are accepted.
    for (const char* text : {"", " 5", "5 ", "5a", "x", "99999999999"})
        EXPECT_FALSE(NumberFromText(text).has_value()) << text;
}

// Up stops at 9999 and down stops at 1. An empty edit steps up to 1, and from 0, below the range,
// Up gives 2.
TEST(UpDown, StepsTheEditWithinItsRange) {
    QLineEdit edit("9998");
    TUpDown upDown(&edit, 1, 9999);
    upDown.btnUp->click();
    EXPECT_EQ(edit.text(), "9999");
    upDown.btnUp->click();
    EXPECT_EQ(edit.text(), "9999");
    edit.setText("1");
    upDown.btnDown->click();
    EXPECT_EQ(edit.text(), "1");
    edit.setText("");
    upDown.btnUp->click();
    EXPECT_EQ(edit.text(), "1");
    edit.setText("0");
    upDown.btnUp->click();
    EXPECT_EQ(edit.text(), "2");
}

TEST(HtmlPanel, LoadsNothingFromOutside) {
    test::TempProgramFolder folder;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const std::string file = folder.File("picture.png");
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));

    THtmlPanel panel;
    // The page points at a real local image file and at an inline data image, and neither may be
    // fetched.
    panel.setHtml("<p>x<img src=\"" + url.toString() + "\"><img src=\"data:image/png;base64,"
                  "iVBORw0KGgo=\"></p>");
    EXPECT_TRUE(panel.loadResource(QTextDocument::ImageResource, url).toByteArray().isEmpty());
    const QVariant loaded = panel.document()->resource(QTextDocument::ImageResource, url);
    EXPECT_TRUE(loaded.toByteArray().isEmpty());
    EXPECT_TRUE(loaded.value<QImage>().isNull());
}

TEST(HtmlPanel, HandsClickedLinksOnWithoutFollowingThem) {
    THtmlPanel panel;
    panel.setHtml("<a href=\"https://example.org/x\">link</a>");
    std::vector<std::string> clicked;
    panel.OnLinkClicked = [&](const std::string& target) { clicked.push_back(target); };
    emit panel.anchorClicked(QUrl("https://example.org/x"));
    emit panel.anchorClicked(QUrl("Help"));
    EXPECT_EQ(clicked, (std::vector<std::string>{"https://example.org/x", "Help"}));
    // The panel's source stays empty and both kinds of link following are off, so a click only
    // reaches OnLinkClicked.
    EXPECT_TRUE(panel.source().isEmpty());
    EXPECT_FALSE(panel.openLinks());
    EXPECT_FALSE(panel.openExternalLinks());
}

TEST(ColorBox, SelectsNamedColoursAndKeepsAnUnnamedOne) {
    TColorBox box;
    box.Select(clSilver);
    EXPECT_EQ(box.currentText(), "Silver");
    EXPECT_EQ(box.Selected(), clSilver);
    // A colour with no name is still returned by Selected, and the first item stays "Custom...".
    box.Select(RGBColor(1, 2, 3));
    EXPECT_EQ(box.Selected(), RGBColor(1, 2, 3));
    EXPECT_EQ(box.itemText(0), "Custom...");
}

} // namespace
} // namespace zt
