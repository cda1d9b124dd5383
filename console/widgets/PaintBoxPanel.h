#pragma once
// A paint box that holds child controls: the owner paints the off-screen buffer in
// OnPaintBuffer, the buffer is copied to the screen in one step, and the children draw over
// it (and may copy the part under them as their background).
#include <QImage>
#include <QWidget>

#include <functional>

namespace zt {

class TPaintBoxPanel : public QWidget {
public:
    explicit TPaintBoxPanel(QWidget* parent = nullptr);

    // Called with the buffer, sized to the control and cleared to black, whenever it must be
    // painted again.
    std::function<void(QImage& buffer)> OnPaintBuffer;

    // The buffer as last painted (null before the first paint).
    const QImage& Buffer() const { return buffer_; }
    // Marks the buffer for painting again and schedules a repaint.
    void Invalidate();
    // Brings the buffer up to date now (painting it again when marked or resized).
    const QImage& UpdateBuffer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage buffer_;
    bool bufferValid_ = false;
};

} // namespace zt
