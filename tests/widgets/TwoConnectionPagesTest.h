#pragma once
// The fixture of the tests of pages of two connections, "A" and "B", on one canvas: the
// program's locks set, a program folder and a notifier. The pages (and their metrics) go
// before the connections.
#include "console/core/LiveConnection.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zt::test {

class TwoConnectionPagesTest : public ::testing::Test {
protected:
    TwoConnectionPagesTest() { SetProgramLocks(&locks_); }
    ~TwoConnectionPagesTest() override {
        canvas_.reset();
        SetProgramLocks(nullptr);
    }

    std::vector<TVirtualTemplate*> Pages() const {
        std::vector<TVirtualTemplate*> pages;
        for (const auto& page : canvas_->Pages)
            pages.push_back(page.get());
        return pages;
    }

    ProgramLocks locks_;
    TempProgramFolder folder_;
    FakeNotifier notifier_;
    TLiveConnection a_{"A"}, b_{"B"};
    std::unique_ptr<TMonTemplateHolder> canvas_ = std::make_unique<TMonTemplateHolder>();
};

} // namespace zt::test
