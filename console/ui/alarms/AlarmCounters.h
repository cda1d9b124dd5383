#pragma once
// The three priority counters of the main window's top bar: how many low, medium and high
// alarms fired since start. The widget itself is the top-bar panel pbAlarmCountBack2; inside
// it pbAlarmCountBack holds a raised bevel before each counter box. The main window places
// the widget, hands over the pieces of its own top bar that follow the counters (dividers,
// priority caption images) and handles the clicks.
//
// Threads: GUI thread only; the totals are the alarm engine's, which only the GUI thread
// changes.
#include "console/widgets/draw/Bitmap32.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QFrame;

namespace zt {

class TMonPaintBox;

class TAlarmCounters : public QWidget {
public:
    static constexpr int BevelWidth = 5;
    static constexpr int TextLeft = 8;
    static constexpr int TextTop = 3;
    static constexpr int TextMargin = 15; // a box is its text's width and this much

    // totals: low, medium, high (slots 1 to 3), owned by the alarm engine.
    explicit TAlarmCounters(const std::array<std::uint32_t, 3>& totals, QWidget* parent = nullptr);

    QWidget* pbAlarmCountBack;
    QFrame* bevPan1;
    QFrame* bevPan2;
    QFrame* bevPan3;
    TMonPaintBox* pbLow;  // tag 1
    TMonPaintBox* pbMed;  // tag 2
    TMonPaintBox* pbHigh; // tag 3

    // The main window's pieces that the layout moves; any may be null.
    QWidget* MainWindow = nullptr; // its width places pbDivider1 (default: this widget's window)
    QWidget* imgTopRight = nullptr;
    QWidget* pbDivider1 = nullptr;
    QWidget* pbDivider2 = nullptr;
    QWidget* imgPriorityLow = nullptr;
    QWidget* imgPriorityMed = nullptr;
    QWidget* imgPriorityHigh = nullptr;

    // Set by the main window: the counters are drawn grey.
    bool AlarmCountersPaused = false;
    // The counters' font (the main window sets Tahoma 20 bold).
    TFont32 CounterFont{"Tahoma", 32, true, clWhite};
    // A click on a box, with its tag (1 low, 2 medium, 3 high).
    std::function<void(int tag)> OnCounterClick;
    // Whether any connection is live; by default asks the live connection list.
    std::function<bool()> AnyConnectionLive;

    TMonPaintBox* Box(int tag) const;
    // The box's text: its slot's total in decimal.
    std::string CounterText(int tag) const;
    // The width the box takes for its text.
    int CounterWidth(int tag) const;

    // Paints the box's buffer: grey when no connection is live or the counters are paused,
    // else the tag's priority colour; the total outlined in black, in white, unsmoothed. While
    // the mouse is over the box and a connection is live, a white frame along its edge and a
    // black one inside it say that it takes a click.
    void PaintAlarmCounter(TMonPaintBox* box, TBitmap32& buffer) const;
    // The tag of the box under the mouse; 0 for none.
    int HoveredTag() const { return hoveredTag_; }
    void PaintAlarmCounters();
    void InvalidateAlarmCounters();
    // Sizes each box to its text and places the bevels, the panels, pbDivider1 and the
    // caption images.
    void LayoutAlarmCounters();
    // The totals and pbDivider2 show as the setting ShowAlarmTotals says.
    void ApplyShowAlarmTotals();
    // The totals changed (the alarm engine's OnTotalsChanged): lay out, repaint.
    void TotalsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMonPaintBox* NewBox(int tag);
    QFrame* NewBevel();
    void PlaceCaptionImage(QWidget* image, const TMonPaintBox* box) const;

    const std::array<std::uint32_t, 3>& totals_;
    int hoveredTag_ = 0;
};

} // namespace zt
