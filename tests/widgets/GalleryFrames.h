#pragma once
// Pictures of pages with spinners and bouncers are taken after each running item has drawn its
// first animation frame: before it, a spinner shows no disc and a bouncer no bar.
#include "console/widgets/AnimatedItem.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace zt::test {

// Waits, processing events, until every visible item under root whose animation runs has taken
// a step since the call (the step's copy to the screen is a queued call, handled before this
// returns). The time limit only ends a failing test.
inline void WaitForFirstFrames(QWidget& root, const std::function<void()>& processEvents) {
    std::map<TAnimatedItemView*, uint64_t> before;
    // The widgets declare no meta-object of their own, so they are told apart by their type.
    for (QWidget* child : root.findChildren<QWidget*>())
        if (auto* view = dynamic_cast<TAnimatedItemView*>(child);
            view && view->isVisibleTo(&root) && view->Item().TimerThread().Running())
            before[view] = view->Item().TimerThread().StepCount();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        processEvents();
        bool all = true;
        for (const auto& [view, steps] : before)
            all = all && (!view->Item().TimerThread().Running() || view->Item().TimerThread().StepCount() > steps);
        if (all)
            break;
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "an animated item took no step";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    processEvents();
}

} // namespace zt::test
