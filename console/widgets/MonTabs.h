#pragma once
// The tab strip of the status bar: trapezoid tabs laid out from the right edge, the active
// one drawn over its neighbours, the hovered one's text highlighted.
#include "console/core/ColorNames.h"

#include <QImage>
#include <QPolygon>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zt {

class TMonTabs : public QWidget {
public:
    explicit TMonTabs(QWidget* parent = nullptr);

    const QStringList& Tabs() const { return tabs_; }
    void SetTabs(const QStringList& tabs);
    // Setting it from code does not fire OnChange.
    int ActiveTab() const { return activeTab_; }
    void SetActiveTab(int index);
    // The tab under the mouse, -1 for none.
    int HoveredTab() const { return hoveredTab_; }
    TColor SelectedColor() const { return selectedColor_; }
    void SetSelectedColor(TColor color);
    TColor MouseOverColor() const { return mouseOverColor_; }
    void SetMouseOverColor(TColor color);
    // Colour of the inactive tabs' text.
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);

    // Fired when a click makes another tab active.
    std::function<void()> OnChange;

    // Geometry: a tab's text width, its distance from the right edge, its outline, where its
    // text goes, and the tab a mouse column falls on (-1 for none).
    int TabTextWidth(int index) const;
    int TabRightOffset(int index) const;
    QPolygon TabShape(int index) const;
    QPoint TabTextOrigin(int index) const;
    int TextRow() const;
    int TabAt(int x) const;

    const QImage& PaintBuffer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont TextFont() const;
    void SetHoveredTab(int index);
    void DrawBackground(QPainter& painter);
    void DrawTab(QPainter& painter, int index, bool active);

    QStringList tabs_;
    int activeTab_ = 0;
    int hoveredTab_ = -1;
    TColor selectedColor_ = 0xFFFFFF;
    TColor mouseOverColor_ = 0x00FFFF;
    TColor fontColor_ = clWindowText;
    QImage buffer_;
};

} // namespace zt
