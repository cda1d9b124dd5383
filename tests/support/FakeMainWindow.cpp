/*
 * Implements the fake main window. Each requested step becomes one text record appended under
 * mutex_, and OnStep then runs with that record outside the lock. The query methods filter the
 * records by prefix. ExceptionCallback records without calling OnStep.
 */
#include "tests/support/FakeMainWindow.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"

namespace zt::test {

FakeMainWindow::FakeMainWindow() { SetMainWindowPort(this); }
FakeMainWindow::~FakeMainWindow() { SetMainWindowPort(nullptr); }

void FakeMainWindow::Record(const std::string& step) {
    {
        std::lock_guard hold(mutex_);
        steps_.push_back(step);
    }
    // OnStep is called after mutex_ is released, so it may call Steps or Count without blocking on
    // the non-recursive mutex.
    if (OnStep)
        OnStep(step);
}

void FakeMainWindow::UpdateUnavailablePages(TLiveConnection& live) {
    Record("UpdateUnavailablePages " + live.Name + (live.Connected ? " connected" : " lost"));
}

void FakeMainWindow::RepaintPageItems(TLiveConnection& live) { Record("RepaintPageItems " + live.Name); }

bool FakeMainWindow::MarkPageItemsDue(const TLiveConnection& live) {
    // Without MarksPageItems nothing is recorded and the caller is told the window does not mark
    // items.
    if (!MarksPageItems)
        return false;
    Record("MarkPageItemsDue " + live.Name);
    return true;
}

void FakeMainWindow::EndRefreshRequest(TLiveConnection& live) {
    TRefreshThread* thread = live.RefreshThread.get();
    // Both flags are read before AbortRequest is cleared, so the record shows what the refresh
    // thread had set; with no thread the record reads "down" with no "aborted".
    const bool up = thread && thread->ConnectionUp;
    const bool aborted = thread && thread->AbortRequest;
    if (thread)
        thread->AbortRequest = false;
    Record("EndRefreshRequest " + live.Name + (up ? " up" : " down") + (aborted ? " aborted" : ""));
}

void FakeMainWindow::SelectLoadedCustomPageSet() { Record("SelectLoadedCustomPageSet"); }
void FakeMainWindow::HideConnectionScreen() { Record("HideConnectionScreen"); }
void FakeMainWindow::DisconnectAllAndClose() { Record("DisconnectAllAndClose"); }
void FakeMainWindow::RemoveConnection(TLiveConnection& live) { Record("RemoveConnection " + live.Name); }

void FakeMainWindow::ShowConnectionInTree(TLiveConnection& live) {
    Record("ShowConnectionInTree " + live.Name);
}

void FakeMainWindow::ShowFailedConnections(const std::vector<TFailedConnection>& failed) {
    // Failed is set before the step is recorded, so OnStep already sees the new list.
    Failed = failed;
    Record("ShowFailedConnections");
}

std::vector<std::string> FakeMainWindow::StepsOf(const std::string& prefix) const {
    std::lock_guard hold(mutex_);
    std::vector<std::string> found;
    for (const auto& step : steps_)
        if (step.compare(0, prefix.size(), prefix) == 0)
            found.push_back(step.substr(prefix.size()));
    return found;
}

void FakeMainWindow::ExceptionCallback(const std::string& report) noexcept {
    const size_t start = report.find("Message: ");
    // 9 is the length of "Message: "; for "Fault\r\nMessage: disk full\r\nStack" the message is
    // "disk full", with no "\r" after it npos makes substr take the rest, and without "Message: "
    // the whole report is kept.
    const std::string message =
        start == std::string::npos ? report : report.substr(start + 9, report.find('\r', start) - start - 9);
    std::lock_guard hold(mutex_);
    steps_.push_back("ExceptionCallback " + message);
}

std::vector<std::string> FakeMainWindow::Steps() const {
    std::lock_guard hold(mutex_);
    return steps_;
}

int FakeMainWindow::Count(const std::string& prefix) const {
    std::lock_guard hold(mutex_);
    int count = 0;
    for (const auto& step : steps_)
        if (step.compare(0, prefix.size(), prefix) == 0)
            ++count;
    return count;
}

void FakeMainWindow::Clear() {
    std::lock_guard hold(mutex_);
    steps_.clear();
}

} // namespace zt::test
