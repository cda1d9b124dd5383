#pragma once
// Records every box; answers confirmations from a script (Yes when the script is empty).
#include "console/core/ports/INotifierPort.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zt::test {

struct TRecordedBox {
    TBoxKind Kind;
    std::string Text;
    std::string Caption;
    bool Queued; // QueueBox rather than ShowBox
};

class FakeNotifier final : public INotifierPort {
public:
    FakeNotifier();  // registers itself
    ~FakeNotifier() override; // unregisters

    TBoxAnswer ShowBox(TBoxKind kind, const std::string& text, const std::string& caption) override;
    void QueueBox(TBoxKind kind, const std::string& text, const std::string& caption) override;

    void AnswerNext(TBoxAnswer answer);
    std::vector<TRecordedBox> Boxes() const;
    std::vector<std::string> Texts() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<TRecordedBox> boxes_;
    std::deque<TBoxAnswer> answers_;
};

} // namespace zt::test
