#pragma once
// "Interface Options": text smoothing, panel brightness, chart thresholds, snap points and
// the page background. Loads the settings when shown; OK stores them, saves all settings and
// has the main window apply the background; Cancel changes nothing.
#include "console/forms/FormDialog.h"

#include <array>
#include <functional>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace zt {

class TColorBox;

// Snap spacing per track bar position, in percent of the page.
inline constexpr std::array<double, 16> SnapSpaceSteps = {
    50.0, 25.0, 20.0, 12.5, 10.0, 6.25, 5.0, 4.0, 3.125, 2.5, 2.0, 1.25, 1.0, 0.8, 0.625, 0.5};

class TfrmInterfaceOptions : public TOkCancelDialog {
public:
    bool HasApplyBackground() const { return bool(applyBackground_); }
    // applyBackground: the main window redraws its pages with the new background (it shows
    // its please-wait window and keeps itself disabled meanwhile).
    explicit TfrmInterfaceOptions(std::function<void()> applyBackground = {},
                                  QWidget* parent = nullptr);

    QCheckBox* cbxSmoothEdges;
    QCheckBox* cbxThresholdsOnCharts;
    QSlider* tbPanelBrightness;
    QLabel* lblPanelBrightness;
    QSlider* tbSnapSpace;
    QLabel* lblSnapSpace;
    TColorBox* cbSnapPointsColor;
    QCheckBox* cbxDisplayPic;
    QLineEdit* edtBackgroundPicFile;
    QToolButton* sbBackgroundPicSelect;

    // The picture dialog's filter.
    static const char* const BackgroundFilter;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormShow() override;
    void btnOKClick() override;
    void tbSnapSpaceChange();
    void tbPanelBrightnessChange();
    void cbxDisplayPicClick();
    void sbBackgroundPicSelectClick();
    void edtBackgroundPicFileExit();

    std::function<void()> applyBackground_;
};

} // namespace zt
