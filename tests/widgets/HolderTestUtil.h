/*
 * The binder turns each call into one text step, appended under a mutex. A parallel list keeps the
 * instance names of a ShowValue at the same index. A test can therefore read Steps() and
 * Instances() from any thread and compare them position by position. Text and Join give values and
 * name lists a single comparable form. With ProbeLock set, every recorded call also checks the
 * holder's lock and latches AlwaysUnderLock to false on the first miss. CountingWidget keeps the
 * base SetNoPaint behaviour but counts on and off calls, and counts repaints and layouts instead
 * of doing them.
 */
#pragma once
// Stand-ins for the component tests: a binder that records every step it is asked for (with
// whether the holder's lock was held by the caller), and a widget that counts repaints.
#include "console/core/Lock.h"
#include "console/widgets/ComponentBinder.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/ComponentWidget.h"
#include "tests/support/LockProbe.h"

#include <QStringList>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zt::test {

// A value as the records show it: a list joined with "|".
inline std::string Text(const QVariant& value) {
    // A list becomes its items' texts joined with '|', e.g. a list of 1 and 0 gives "1|0"; any
    // other value is its plain string.
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << item.toString();
        return parts.join('|').toStdString();
    }
    return value.toString().toStdString();
}

inline std::string Join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts)
        joined += (joined.empty() ? "" : "|") + part;
    return joined;
}

class RecordingBinder final : public TComponentBinder {
public:
    // "ShowValue 0 10 fresh", "ShowNoData 1", "ShowValues ~~@~~,5 1,0", "FinishRefresh data"...
    std::vector<std::string> Steps() const {
        std::lock_guard hold(mutex_);
        return steps_;
    }
    std::vector<std::string> Instances() const {
        std::lock_guard hold(mutex_);
        return instances_;
    }
    void Clear() {
        std::lock_guard hold(mutex_);
        steps_.clear();
        instances_.clear();
    }
    // underLock_ starts true and only ever turns false, so this reports whether every probed step
    // since construction saw the lock; Clear does not reset it.
    bool AlwaysUnderLock() const { return underLock_; }
    // Check at each value step that the caller holds the holder's lock (a thread each).
    bool ProbeLock = false;

    void BindMetrics(TComponentHolder& holder) override { Record(holder, "BindMetrics"); }
    void ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) override {
        Record(holder, std::string("ApplyProperties") + (skipRefresh ? " skip" : "") +
                           (initializing ? " init" : ""));
    }
    void ShowValue(TComponentHolder& holder, int index, const QVariant& value,
                   const std::vector<std::string>& instances, bool fresh, bool initializing) override {
        Record(holder, "ShowValue " + std::to_string(index) + " " + Text(value) +
                           (fresh ? " fresh" : "") + (initializing ? " init" : ""),
               Join(instances));
    }
    void ShowNoData(TComponentHolder& holder, int index, bool all) override {
        Record(holder, "ShowNoData " + std::to_string(index) + (all ? " all" : ""));
    }
    void ShowValues(TComponentHolder& holder, bool, bool fresh, const std::vector<QVariant>& values,
                    const std::vector<bool>& refreshed) override {
        std::string step = "ShowValues";
        // Each value is followed by '*' when the matching refreshed flag is set; refreshed is
        // indexed alongside values, so it must be at least as long.
        for (size_t i = 0; i < values.size(); ++i)
            step += " " + Text(values[i]) + (refreshed[i] ? "*" : "");
        Record(holder, step + (fresh ? " fresh" : ""));
    }
    void ResetValueRange(TComponentHolder& holder, double min) override {
        Record(holder, "ResetValueRange " + QString::number(min).toStdString());
    }
    void FinishRefresh(TComponentHolder& holder, bool anyData) override {
        Record(holder, std::string("FinishRefresh") + (anyData ? " data" : ""));
    }
    void ApplyBounds(TComponentHolder& holder) override { Record(holder, "ApplyBounds"); }

private:
    void Record(TComponentHolder& holder, const std::string& step, const std::string& instances = {}) {
        // The probe runs before mutex_ is taken and writes underLock_ outside it, which is why
        // underLock_ is atomic.
        if (ProbeLock && !HeldHere(holder.Lock))
            underLock_ = false;
        std::lock_guard hold(mutex_);
        steps_.push_back(step);
        instances_.push_back(instances);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> steps_, instances_;
    std::atomic<bool> underLock_{true};
};

// A widget that counts what the holder asks of it.
class CountingWidget final : public TComponentWidget {
public:
    explicit CountingWidget(TComponentKind kind) : TComponentWidget(kind, new QWidget) {}
    void SetNoPaint(bool noPaint) override {
        TComponentWidget::SetNoPaint(noPaint);
        // The flag picks the counter: SetNoPaint(true) counts in NoPaintOn, SetNoPaint(false) in
        // NoPaintOff.
        ++(noPaint ? NoPaintOn : NoPaintOff);
    }
    // Counts instead of drawing, so a test sees how many repaints and layouts the holder asked
    // for.
    void Repaint() override { ++Repaints; }
    void UpdateLayout() override { ++Layouts; }

    // Atomic so the test thread can read the counts while other threads call in.
    std::atomic<int> NoPaintOn{0}, NoPaintOff{0}, Repaints{0}, Layouts{0};
};

} // namespace zt::test
