// The balloon texts of the shipped page sets tell the user which colour a value turns at which
// level; the widgets take that colour from the component's own threshold bands. A balloon that
// names a colour none of its bands draws ("red above 90 %" over bands that end in orange) sends
// the user looking for a state the page never shows, so every colour a balloon names must be
// one of its component's bands.
#include "TestPaths.h"
#include "common/TextFile.h"
#include "console/core/Misc.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <regex>
#include <set>
#include <string>

namespace zt {
namespace {

// The word a user reads for each severity's colour.
struct TSeverityWord {
    int Severity;
    TColor Color; // what the widgets draw it with
    const char* Word;
};
const TSeverityWord kSeverityWords[] = {
    {1, 0x00FF00, "green"}, {2, 0x00FFBB, "yellow-green"}, {3, 0x00FFFF, "yellow"},
    {4, 0x00CCFF, "amber"}, {5, 0x0066FF, "orange"},       {6, 0x0000FF, "red"},
};

std::string LowerCase(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(ShippedBalloons, TheWordsMatchTheSeverityColours) {
    for (const TSeverityWord& each : kSeverityWords)
        EXPECT_EQ(SeverityColor(each.Severity), each.Color) << each.Word;
}

class ShippedBalloonColours : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedBalloonColours, EveryColourNamedIsOneOfTheBands) {
    std::string xml;
    ASSERT_TRUE(ReadFileBytes(test::kSourceDir + "/packages/" + GetParam() + "/Pages.xml", xml, nullptr));
    pugi::xml_document file;
    ASSERT_TRUE(file.load_string(xml.c_str()));
    const std::regex colourWord(R"(\b(yellow-green|green|yellow|amber|orange|red)\b)");
    int checked = 0;
    for (const pugi::xpath_node& found : file.select_nodes("//BALLOON")) {
        const pugi::xml_node component = found.node().parent();
        std::set<std::string> drawn;
        for (const pugi::xpath_node& band : component.select_nodes(".//THRESHOLD"))
            for (const TSeverityWord& each : kSeverityWords)
                if (each.Severity == band.node().attribute("SEVERITY").as_int())
                    drawn.insert(each.Word);
        const std::string text = LowerCase(found.node().attribute("TEXT").value());
        for (auto word = std::sregex_iterator(text.begin(), text.end(), colourWord); word != std::sregex_iterator();
             ++word) {
            ++checked;
            EXPECT_TRUE(drawn.count((*word)[1].str()))
                << component.attribute("ID").value() << " names " << (*word)[1].str() << ": " << text;
        }
    }
    if (std::string(GetParam()) == "windows")
        EXPECT_GT(checked, 10); // the colours are there to be checked
}

INSTANTIATE_TEST_SUITE_P(Packages, ShippedBalloonColours, ::testing::Values("windows", "sqlserver"));

} // namespace
} // namespace zt
