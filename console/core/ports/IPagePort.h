#pragma once
// What the monitoring core asks of a dashboard page (TVirtualTemplate): implemented by the
// page. The refresh thread of the page's connection works through it, as the component
// holders of the page answer through IHolderPort.
#include <vector>

namespace zt {

class IHolderPort;

class IPagePort {
public:
    virtual ~IPagePort() = default;
    // The page's component holders, in their order.
    virtual std::vector<IHolderPort*> GetComponents() const = 0;
    // Refresh thread: recomputes the page's state (what its tree item shows) from its holders.
    virtual void UpdateState() = 0;
    // GUI thread: repaints the page with all its widgets.
    virtual void RepaintPage() = 0;
};

} // namespace zt
