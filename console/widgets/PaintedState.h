#pragma once
// TPaintedState: what a view last rendered from: its state model's snapshot, its size, the
// canvas height its text follows and the page copy it drew over. The refresh cycle's repaint
// asks Same with what it would render now and leaves a view whose picture would come out the
// same alone: on this platform a repaint that changes nothing costs as much as one that does.
//
// Whatever else changes a picture (the page copy renewed in place, a font, a setting) reaches
// the view through its full repaint, which renders and records anew.
//
// GUI thread only, like the views.
#include <QSize>

#include <optional>

namespace zt {

template <typename TState>
class TPaintedState {
public:
    bool Same(const TState& state, QSize size, int canvasHeight, const void* background) const {
        return painted_ && size == size_ && canvasHeight == canvasHeight_ && background == background_ &&
               *painted_ == state;
    }
    void Record(const TState& state, QSize size, int canvasHeight, const void* background) {
        painted_ = state;
        size_ = size;
        canvasHeight_ = canvasHeight;
        background_ = background;
    }

private:
    std::optional<TState> painted_;
    QSize size_;
    int canvasHeight_ = 0;
    const void* background_ = nullptr;
};

} // namespace zt
