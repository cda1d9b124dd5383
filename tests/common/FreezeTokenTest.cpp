/*
 * Checks the freeze start token's form, an upper-case GUID without braces, and that
 * IsFreezeStartToken accepts only an exact match. TFreezeNotifierLock is then tested in a
 * temporary folder. It must admit one holder at a time, show through FreezeNotifierShowing while
 * held, free itself when destroyed, and report Unavailable for a folder that does not exist.
 */
#include "common/FreezeToken.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace zt {
namespace {

namespace fs = std::filesystem;

TEST(FreezeToken, IsAGuidInUpperCaseWithoutBraces) {
    EXPECT_TRUE(std::regex_match(
        FreezeStartToken,
        std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
}

TEST(FreezeToken, OnlyTheWholeTokenInItsOwnCaseIsAccepted) {
    const std::string token = FreezeStartToken;
    std::string lower = token;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IsFreezeStartToken(token));
    // Each wrong text differs by case, braces, one missing last character, or surrounding space.
    for (const std::string& wrong :
         {std::string(), lower, "{" + token + "}", token.substr(0, 35), token + " ", " " + token})
        EXPECT_FALSE(IsFreezeStartToken(wrong)) << wrong;
}

class FreezeNotifierLock : public ::testing::Test {
protected:
    test::TempDir dir_{"freeze"};
    const std::string folder_ = dir_.Path();
};

// The lock stands for the notifier's window: one holder, seen by the console while held.
TEST_F(FreezeNotifierLock, OneHolderAtATimeAndVisibleWhileHeld) {
    using R = TFreezeNotifierLock::TResult;
    EXPECT_FALSE(FreezeNotifierShowing(folder_));
    {
        TFreezeNotifierLock first;
        ASSERT_EQ(first.Acquire(folder_), R::Acquired);
        EXPECT_TRUE(FreezeNotifierShowing(folder_));
        EXPECT_TRUE(FreezeNotifierShowing(folder_ + "/"));
        TFreezeNotifierLock second;
        // A second lock is refused even within the same process.
        EXPECT_EQ(second.Acquire(folder_), R::HeldElsewhere);
    }
    // first was released when its block ended.
    EXPECT_FALSE(FreezeNotifierShowing(folder_));
    TFreezeNotifierLock again;
    EXPECT_EQ(again.Acquire(folder_), R::Acquired);
}

TEST_F(FreezeNotifierLock, AFolderWithoutTheLockFileIsUnavailable) {
    TFreezeNotifierLock lock;
    EXPECT_EQ(lock.Acquire(folder_ + "/missing"), TFreezeNotifierLock::TResult::Unavailable);
    EXPECT_FALSE(FreezeNotifierShowing(folder_ + "/missing"));
}

} // namespace
} // namespace zt
