/*
 * Stands in for the request dialog port while an instance lives. Each receiver copies what it was
 * given into a TReceivedAnswer tagged with its own name and hands it to Record. Record appends it
 * under the mutex and then calls OnAnswer. Tests read back a copy of all answers, or count those
 * of one receiver.
 */
#include "tests/support/FakeRequestDialogs.h"

#include "console/core/RefreshThread.h"

namespace zt::test {

FakeRequestDialogs::FakeRequestDialogs() { SetRequestDialogPort(this); }
FakeRequestDialogs::~FakeRequestDialogs() { SetRequestDialogPort(nullptr); }

void FakeRequestDialogs::Record(TReceivedAnswer answer) {
    {
        std::lock_guard hold(mutex_);
        answers_.push_back(answer);
    }
    // OnAnswer runs after the lock is released, so it may call Answers or Count itself; it already
    // sees this answer stored.
    if (OnAnswer)
        OnAnswer(answer);
}

void FakeRequestDialogs::ReceiveInstances(TLiveConnection& live, const TInstancesRequest& request,
                                          const std::vector<std::string>& instances) {
    TReceivedAnswer answer;
    answer.Receiver = "ReceiveInstances";
    answer.Instances = instances;
    // Only the connection's address is kept, so the pointer is usable only while that connection
    // lives.
    answer.Connection = &live;
    answer.Object = request.Object;
    Record(std::move(answer));
}

void FakeRequestDialogs::ReceiveAlarmInstances(TLiveConnection& live, const TInstancesRequest& request,
                                               const std::vector<std::string>& instances) {
    TReceivedAnswer answer;
    answer.Receiver = "ReceiveAlarmInstances";
    answer.Instances = instances;
    answer.Connection = &live;
    answer.Object = request.Object;
    // Only alarm instance answers carry the request id; ReceiveInstances leaves it 0.
    answer.RequestId = request.RequestId;
    Record(std::move(answer));
}

void FakeRequestDialogs::ReceiveMetricBounds(TLiveConnection& live, const TBoundsRequest& request,
                                             const std::optional<double>& minimum,
                                             const std::optional<double>& maximum) {
    TReceivedAnswer answer;
    answer.Receiver = "ReceiveMetricBounds";
    // The wanted flags come from the request, while the bounds are the values passed; either bound
    // may be empty.
    answer.WantMinimum = request.WantMinimum;
    answer.WantMaximum = request.WantMaximum;
    answer.Connection = &live;
    answer.Object = request.Object;
    answer.Minimum = minimum;
    answer.Maximum = maximum;
    Record(std::move(answer));
}

void FakeRequestDialogs::LoadHistoryFromDisk(TLiveConnection& live) {
    TReceivedAnswer answer;
    // Nothing but the receiver name and the connection is recorded here.
    answer.Receiver = "LoadHistoryFromDisk";
    answer.Connection = &live;
    Record(std::move(answer));
}

std::vector<TReceivedAnswer> FakeRequestDialogs::Answers() const {
    std::lock_guard hold(mutex_);
    return answers_;
}

// Compares the exact receiver name, so a misspelt name counts 0 rather than failing.
int FakeRequestDialogs::Count(const std::string& receiver) const {
    std::lock_guard hold(mutex_);
    int count = 0;
    for (const auto& answer : answers_)
        if (answer.Receiver == receiver)
            ++count;
    return count;
}

} // namespace zt::test
