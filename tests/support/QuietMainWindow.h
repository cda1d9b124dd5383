#pragma once
// A main window open on the visual tab that does nothing it is asked to: the base of the
// stand-ins that keep only what their test reads.
#include "console/core/ports/IMainWindowPort.h"

namespace zt::test {

class QuietMainWindow : public IMainWindowPort {
public:
    bool Closing() const override { return false; }
    bool VisualTabShown() const override { return true; }
    IPagePort* CurrentPage() const override { return nullptr; }
    void UpdateUnavailablePages(TLiveConnection&) override {}
    void RepaintPageItems(TLiveConnection&) override {}
    void EndRefreshRequest(TLiveConnection&) override {}
    void SelectLoadedCustomPageSet() override {}
    void HideConnectionScreen() override {}
    void DisconnectAllAndClose() override {}
    void RemoveConnection(TLiveConnection&) override {}
};

} // namespace zt::test
