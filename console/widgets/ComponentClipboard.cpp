/*
 * Owns the clipboard copies in the order they were made: CopyComponent appends one, TakeAll hands
 * the whole list over and leaves it empty, and Clear or DropConnection frees them; the destructor
 * clears whatever is left.
 */
#include "console/widgets/ComponentClipboard.h"

#include "console/core/Misc.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/Duplication.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace zt {

TComponentClipboard::TComponentClipboard() = default;

TComponentClipboard::~TComponentClipboard() { Clear(); }

TComponentHolder& TComponentClipboard::CopyComponent(TComponentHolder& source) {
    auto copy = std::make_unique<TComponentHolder>();
    {
        std::lock_guard hold(source.Lock);
        CopyComponentHolder(source, *copy);
    }
    copy->SetID(NewUniqueId());
    for (int i = 0; i < copy->Metrics->Count(); ++i)
        copy->Metrics->Get(i)->HistoryMaster = nullptr; // its own master until pasted
    items_.push_back(std::move(copy));
    // The reference stays valid for as long as the copy stays here: growing the vector moves the
    // owning pointers, not the holders.
    return *items_.back();
}

void TComponentClipboard::Clear() {
    for (auto& copy : items_)
        if (copy->GetMetricsRegistered())
            copy->UnregisterMetrics();
    items_.clear();
}

void TComponentClipboard::DropConnection(const TLiveConnection& live) {
    std::erase_if(items_, [&](const auto& copy) { return copy->LiveConnection == &live; });
}

std::vector<std::unique_ptr<TComponentHolder>> TComponentClipboard::TakeAll() {
    return std::exchange(items_, {});
}

} // namespace zt
