#pragma once
// TListFuncts: the list widget's value binder. The list shows one "<All Instances>" metric, one
// line per instance (label and value in the value's band colour), up to RowCount lines, the
// instances still initializing after those with values.
#include "console/widgets/ComponentBinder.h"
#include "console/widgets/ComponentWidget.h"

#include <memory>

namespace zt {

class TMonList;
class TMonListModel;

class TListFuncts final : public TComponentBinder {
public:
    void InitComponent(TComponentHolder& holder) override;
    void ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) override;
    void ShowValue(TComponentHolder& holder, int metricIndex, const QVariant& value,
                   const std::vector<std::string>& instances, bool fresh, bool initializing) override;

    // The list model of a list holder; std::logic_error for any other widget.
    static TMonListModel& ListOf(const TComponentHolder& holder);
    // Bubble sort of the values at single precision (ascending unless descending), the names
    // moving along.
    static void SortByValue(std::vector<QVariant>& values, std::vector<std::string>& names, bool descending);
    // Entry index of both arrays to the last place.
    static void MoveToEnd(std::vector<QVariant>& values, std::vector<std::string>& names, size_t index);
};

class TListComponentWidget final : public TComponentWidget {
public:
    TListComponentWidget();
    TMonListModel& Model() const { return *model_; }
    void SetNoPaint(bool noPaint) override;
    void Repaint() override;
    void RepaintChanged() override;
    void UpdateLayout() override { Repaint(); }

protected:
    QWidget* MakeView() override;

private:
    std::shared_ptr<TMonListModel> model_;
};

} // namespace zt
