#pragma once
// The main window and its pages as the refresh thread sees them: records every step it is
// asked for, in order, and lets a test react to each (registers itself).
#include "console/core/ports/IMainWindowPort.h"
#include "console/core/ports/IPagePort.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zt::test {

class FakePage final : public IPagePort {
public:
    std::vector<IHolderPort*> GetComponents() const override { return Components; }
    void UpdateState() override { ++StateUpdates; }
    void RepaintPage() override { ++Repaints; }

    std::vector<IHolderPort*> Components;
    std::atomic<int> StateUpdates{0};
    std::atomic<int> Repaints{0};
};

class FakeMainWindow final : public IMainWindowPort {
public:
    FakeMainWindow();  // registers itself
    ~FakeMainWindow() override;

    bool Closing() const override { return IsClosing; }
    bool VisualTabShown() const override { return VisualTab; }
    IPagePort* CurrentPage() const override { return PageOnShow; }
    // Recorded as "UpdateUnavailablePages <name> connected|lost".
    void UpdateUnavailablePages(TLiveConnection& live) override;
    void RepaintPageItems(TLiveConnection& live) override;         // "RepaintPageItems <name>"
    // With MarksPageItems: "MarkPageItemsDue <name>" (OnStep runs in the calling refresh
    // thread) and true; without it, false as a window that does not offer it.
    bool MarkPageItemsDue(const TLiveConnection& live) override;
    // "EndRefreshRequest <name> up|down [aborted]"; clears the thread's AbortRequest.
    void EndRefreshRequest(TLiveConnection& live) override;
    void SelectLoadedCustomPageSet() override;                      // "SelectLoadedCustomPageSet"
    void HideConnectionScreen() override;                           // "HideConnectionScreen"
    void DisconnectAllAndClose() override;                          // "DisconnectAllAndClose"
    void RemoveConnection(TLiveConnection& live) override;          // "RemoveConnection <name>"
    // A connect run's steps: "ShowStatus <text>", "WarnAlreadyActive <name>",
    // "ShowConnectionInTree <name>", "ShowFailedConnections" (the list kept in Failed),
    // "SwitchToVisualTab", "ShowCurrentPage", "ResetConnectScreen", "ShowStartedImage",
    // "EndConnectScreen", "MarkMonitoringStart", "ConnectProgress <percent>".
    void ShowStatus(const std::string& text) override { Record("ShowStatus " + text); }
    void WarnAlreadyActive(const std::string& name) override { Record("WarnAlreadyActive " + name); }
    void ShowConnectionInTree(TLiveConnection& live) override;
    void ShowFailedConnections(const std::vector<TFailedConnection>& failed) override;
    void SwitchToVisualTab() override { Record("SwitchToVisualTab"); }
    void ShowCurrentPage() override { Record("ShowCurrentPage"); }
    void ResetConnectScreen() override { Record("ResetConnectScreen"); }
    void ShowStartedImage() override { Record("ShowStartedImage"); }
    void EndConnectScreen() override { Record("EndConnectScreen"); }
    void MarkMonitoringStart() override { Record("MarkMonitoringStart"); }
    void ConnectProgress(int percent) override { Record("ConnectProgress " + std::to_string(percent)); }
    // Any thread: "ExceptionCallback <the report's Message line>" (OnStep does not run).
    void ExceptionCallback(const std::string& report) noexcept override;

    std::atomic<bool> IsClosing{false};
    std::atomic<bool> VisualTab{false};
    std::atomic<bool> MarksPageItems{false};
    std::atomic<IPagePort*> PageOnShow{nullptr};
    // Runs after each step is recorded, in the GUI thread, with the step's record.
    std::function<void(const std::string& step)> OnStep;

    std::vector<TFailedConnection> Failed; // the last ShowFailedConnections list (GUI thread)

    std::vector<std::string> Steps() const;
    // The recorded steps that begin with prefix, the prefix cut off.
    std::vector<std::string> StepsOf(const std::string& prefix) const;
    // How many recorded steps begin with prefix.
    int Count(const std::string& prefix) const;
    void Clear();

private:
    void Record(const std::string& step);

    mutable std::mutex mutex_;
    std::vector<std::string> steps_;
};

} // namespace zt::test
