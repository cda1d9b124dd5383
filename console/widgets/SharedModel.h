#pragma once
// The model behind a component's view. A binder or a refresh may still hold the model after
// the page drops the view, so the two share it.
#include <memory>
#include <utility>

namespace zt {

template <class TModel>
class TSharedModel {
public:
    using ModelPtr = std::shared_ptr<TModel>;
    static ModelPtr NewModel() { return std::make_shared<TModel>(); }

    TModel& Model() { return *model_; }
    ModelPtr SharedModel() { return model_; }

protected:
    explicit TSharedModel(ModelPtr model) : model_(std::move(model)) {}
    ~TSharedModel() = default;

    ModelPtr model_;
};

} // namespace zt
