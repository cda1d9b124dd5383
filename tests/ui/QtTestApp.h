#pragma once
// One QApplication for a whole test program (offscreen), created before the first test, with
// the console's font as start-up sets it. The notifier's tests (a program without the console's
// widgets) define ZT_TEST_DESKTOP_FONT first and keep the desktop's font; a program that needs
// the console's own application object defines ZT_TEST_APPLICATION as its class first.
#include <QApplication>

#ifndef ZT_TEST_APPLICATION
#define ZT_TEST_APPLICATION QApplication
#endif

#ifndef ZT_TEST_DESKTOP_FONT
#include "console/widgets/draw/ProgramFont.h"
#endif

#include <gtest/gtest.h>

namespace zt::test {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new ZT_TEST_APPLICATION(argc_, argv_);
#ifndef ZT_TEST_DESKTOP_FONT
        SetProgramFont();
#endif
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[8] = "zt-test";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace zt::test
