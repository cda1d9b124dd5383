#pragma once
// The visual property dialogs of the item widgets (container, spinner, bouncer, gauge and
// speedometer): one layout, "Display" (how many items for all instances, vertical) and
// "Text" (heights, instance text, maximum value, custom text), with the differences of each
// kind in its TItemDialogLayout.
#include "console/forms/FormDialog.h"
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/WidgetProperties.h"

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zt {

struct TItemDialogLayout {
    const char* Caption;
    const char* CountName;       // the count edit is "edt" + CountName
    const char* VerticalCaption; // the vertical check box
    const char* ZeroCountMessage;
    bool HasMaxValue;            // the "Display maximum value" box
    bool HasMinMaxTextHeight;    // the "Min & max text height:" edit
    bool CustomTextAlwaysEnabled;
    int ClientWidth, ClientHeight;
};

extern const TItemDialogLayout kContainerDialogLayout;
extern const TItemDialogLayout kSpinnerDialogLayout;
extern const TItemDialogLayout kBouncerDialogLayout;
extern const TItemDialogLayout kGaugeDialogLayout;
extern const TItemDialogLayout kSpeedometerDialogLayout;

// The fields the item records share, as the dialog shows them.
struct TItemVisualValues {
    bool Vertical = false;
    int32_t MaxCount = 0;
    int32_t TextHeight = 0;
    int32_t MinMaxTextHeight = 0; // gauge only
    bool ShowMaxValue = false;    // not the gauge
    bool ShowCustomText = false;
    std::string CustomText;
    bool ShowInstanceText = false;
};

class TfrmItemVisualProperties : public TOkCancelDialog {
public:
    const TItemDialogLayout& DialogLayout() const { return layout_; }

    // Copies the record into the controls and sets the enabling (done on every show).
    void FormShow() override;

    QLabel* lblCount;
    TNumberEdit Count; // edtNoOf... with its up-down
    QCheckBox* cbxVertical;
    TNumberEdit TextHeight;                 // edtTextHeight
    QLabel* lblMinMaxTextHeight = nullptr;  // gauge only
    TNumberEdit MinMaxTextHeight;           // edtMinMaxTextHeight, gauge only
    QCheckBox* cbxShowInstanceText;
    QCheckBox* cbxShowMaxValue = nullptr;   // not the gauge
    QCheckBox* cbxShowCustomText;
    QPlainTextEdit* memCustomText;

protected:
    TfrmItemVisualProperties(const TItemDialogLayout& layout,
                             std::function<TItemVisualValues()> load,
                             std::function<void(const TItemVisualValues&)> store, QWidget* parent);

private:
    void BuildControls();
    void cbxShowCustomTextClick();
    void edtCountExit();
    void btnOKClick() override;

    const TItemDialogLayout& layout_;
    std::function<TItemVisualValues()> load_;
    std::function<void(const TItemVisualValues&)> store_;
};

// Each dialog's Properties is the working copy: shown when it opens, replaced on OK.
class TfrmVisualPropertiesContainer : public TfrmItemVisualProperties {
public:
    explicit TfrmVisualPropertiesContainer(QWidget* parent = nullptr);
    TContainerProperties Properties;
};

class TfrmVisualPropertiesSpinner : public TfrmItemVisualProperties {
public:
    explicit TfrmVisualPropertiesSpinner(QWidget* parent = nullptr);
    TSpinnerProperties Properties;
};

class TfrmVisualPropertiesBouncer : public TfrmItemVisualProperties {
public:
    explicit TfrmVisualPropertiesBouncer(QWidget* parent = nullptr);
    TBouncerProperties Properties;
};

class TfrmVisualPropertiesGauge : public TfrmItemVisualProperties {
public:
    explicit TfrmVisualPropertiesGauge(QWidget* parent = nullptr);
    TGaugeProperties Properties;
};

class TfrmVisualPropertiesNeedleGauge : public TfrmItemVisualProperties {
public:
    explicit TfrmVisualPropertiesNeedleGauge(QWidget* parent = nullptr);
    TSpeedometerProperties Properties;
};

} // namespace zt
