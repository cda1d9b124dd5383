#pragma once
// What the visual property dialogs share: number edits with their up-downs, memos that hold
// CR LF text, the alignment list, the OK/Cancel row and the "leaving a control" checks.
// Each dialog edits a working copy of one property record (its `Properties` field): the
// caller copies the component's record in before showing it and takes it back after OK.
#include "common/BoundedNumber.h"

#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace zt {

class TUpDown;

// A number edit taking digits only, at most maxDigits of them, with an up-down for min..max;
// named "edt" + name and "ud" + name.
struct TNumberEdit {
    QLineEdit* Edit = nullptr;
    TUpDown* UpDown = nullptr;
};
TNumberEdit MakeNumberEdit(QWidget* parent, const QString& name, int min, int max, int maxDigits);
// The same for a record's number: its range is the one the pages file reader holds it to.
TNumberEdit MakeNumberEdit(QWidget* parent, const QString& name, TIntRange range, int maxDigits);
void ShowNumber(QLineEdit* edit, int value);
// The edit's number as typed; an edit that holds no number reads as the up-down's minimum.
int NumberOf(const TNumberEdit& number);

// Stored text (any line breaks) into a memo, and the memo's lines joined by CR LF back.
void ShowMemoText(QPlainTextEdit* memo, const std::string& text);
std::string MemoText(const QPlainTextEdit* memo);

// "Left", "Right", "Center": the index is the stored alignment.
QComboBox* MakeAlignmentList(QWidget* parent);
void ShowAlignment(QComboBox* list, int alignment);

// Runs check whenever the focus leaves watched for another control of the dialog. The window
// losing activation (to a warning box, say) is no exit, nor is a move to one of the skipped
// controls (the OK button runs its own checks; Cancel throws the edits away).
void OnControlExit(QWidget* watched, std::function<void()> check,
                   std::initializer_list<const QWidget*> skipped);

// A warning box, and the focus back to the control that holds the fault.
void WarnAndRefocus(QWidget* control, const std::string& text);

} // namespace zt
