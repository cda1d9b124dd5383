#pragma once
// TComponentClipboard: the program's component clipboard, the copies that Copy, Cut and Copy
// Component make, kept until they are pasted or the clipboard is cleared.
//
// A copy keeps no pointer into pages: it lies on no page and each of its metrics is its own
// history master until it is pasted (then it joins its index's group in the target's scope),
// so neither freeing nor cutting the source leaves it pointing at a freed metric. It stays
// bound to its source's live connection; when that connection goes, its copies go with it
// (DropConnection). A copy is never registered with a plug-in while it waits here.
//
// Threads: GUI thread only.
#include <memory>
#include <vector>

namespace zt {

class TComponentHolder;
class TLiveConnection;

class TComponentClipboard {
public:
    TComponentClipboard();
    ~TComponentClipboard();
    TComponentClipboard(const TComponentClipboard&) = delete;
    TComponentClipboard& operator=(const TComponentClipboard&) = delete;

    // Appends a copy of source, made while source's lock is held, with a new identifier.
    TComponentHolder& CopyComponent(TComponentHolder& source);
    // Frees every copy (one whose metrics were registered is unregistered first).
    void Clear();
    // Frees the copies bound to live, with no plug-in call: its connection is going away.
    void DropConnection(const TLiveConnection& live);
    // Paste takes the copies over, in order; the clipboard is empty afterwards.
    std::vector<std::unique_ptr<TComponentHolder>> TakeAll();

    const std::vector<std::unique_ptr<TComponentHolder>>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }

private:
    std::vector<std::unique_ptr<TComponentHolder>> items_;
};

} // namespace zt
