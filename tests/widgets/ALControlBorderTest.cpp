/*
 * Checks that a TALControlBorder shows a sunken two-pixel frame and that a widget added to its
 * layout fills exactly the contents rectangle inside that frame.
 */
#include "console/widgets/ALControlBorder.h"
#include "tests/widgets/ControlTestUtil.h"

#include <QLayout>

#include <gtest/gtest.h>

namespace zt {
namespace {

TEST(ALControlBorderTest, HeldControlFillsTheInsideOfASunkenEdge) {
    TALControlBorder border;
    border.resize(120, 80);
    EXPECT_EQ(border.frameShadow(), QFrame::Sunken);
    EXPECT_EQ(border.frameWidth(), 2);
    auto* child = new QWidget;
    border.layout()->addWidget(child);
    border.show();
    border.layout()->activate();
    EXPECT_EQ(child->geometry(), border.contentsRect());
    // 120x80 less two pixels of frame on each side leaves 116x76, starting at (2, 2).
    EXPECT_EQ(child->geometry(), QRect(2, 2, 116, 76));
}

} // namespace
} // namespace zt
