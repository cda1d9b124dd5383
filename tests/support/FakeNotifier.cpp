/*
 * Stands in for the notifier port while an instance lives. Every box shown or queued is recorded
 * under one mutex, and ShowBox answers from a first-in first-out script that AnswerNext fills.
 */
#include "tests/support/FakeNotifier.h"

namespace zt::test {

FakeNotifier::FakeNotifier() { SetNotifierPort(this); }
FakeNotifier::~FakeNotifier() { SetNotifierPort(nullptr); }

TBoxAnswer FakeNotifier::ShowBox(TBoxKind kind, const std::string& text, const std::string& caption) {
    std::lock_guard lock(mutex_);
    boxes_.push_back({kind, text, caption, false});
    // With the script empty, a confirmation gets Yes and every other kind gets Ok. After two
    // AnswerNext(No) calls, only the next two ShowBox calls get No.
    if (answers_.empty())
        return kind == TBoxKind::Confirmation ? TBoxAnswer::Yes : TBoxAnswer::Ok;
    TBoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void FakeNotifier::QueueBox(TBoxKind kind, const std::string& text, const std::string& caption) {
    std::lock_guard lock(mutex_);
    boxes_.push_back({kind, text, caption, true});
}

void FakeNotifier::AnswerNext(TBoxAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

std::vector<TRecordedBox> FakeNotifier::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<std::string> FakeNotifier::Texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& box : boxes_)
        texts.push_back(box.Text);
    return texts;
}

// Only the recorded boxes go; answers still scripted stay for later ShowBox calls.
void FakeNotifier::Clear() {
    std::lock_guard lock(mutex_);
    boxes_.clear();
}

} // namespace zt::test
