/*
 * Checks IsSafeFileName against a table of names, expecting every accepted name to leave the
 * reason empty and every refused one to explain itself.
 */
#include "common/FileNameCheck.h"

#include <gtest/gtest.h>

namespace zt {

TEST(FileNameCheck, RefusesNamesThatLeaveTheirFolder) {
    struct Case {
        std::string name;
        bool safe;
    };
    // The length-5 constructor keeps the embedded NUL, which a plain literal would cut off.
    const Case cases[] = {
        {"Server A", true},      {"db01.example", true}, {"Ærø (test) #2", true},
        {"", false},             {"/etc", false},        {"a/b", false},
        {"a\\b", false},         {"..", false},          {"a..b", false},
        {".hidden", false},      {"tab\there", false},   {std::string("nul\0x", 5), false},
        {"del\x7f", false},      {"C:\\x", false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(IsSafeFileName(c.name, &why), c.safe) << c.name;
        // A refusal must always fill why.
        EXPECT_EQ(why.empty(), c.safe) << c.name;
    }
}

} // namespace zt
