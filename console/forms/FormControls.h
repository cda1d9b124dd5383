#pragma once
// Small pieces the console's dialogs share: the number edits (digit-only key filter, an
// up-down pair of arrow buttons), the rich-text panel that never loads or follows anything
// by itself, the colour box, the dialog border and saving the settings.
#include "console/core/ColorNames.h"

#include <QComboBox>
#include <QTextBrowser>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QToolButton;

namespace zt {

// Lets only digits and backspace through as typed characters; a digit is refused once the
// edit holds maxDigits characters and nothing is selected (selected text may be replaced).
// maxDigits 0 sets no limit. Pasted text is cut to maxDigits as well.
void InstallDigitKeyFilter(QLineEdit* edit, int maxDigits = 0);

// The whole text as a decimal number; empty when it is not one (or does not fit an int).
std::optional<int> NumberFromText(const QString& text);

// An up-down control beside a number edit: each arrow steps the edit's number by one within
// Min..Max (a text that is no number steps from Min).
class TUpDown : public QWidget {
public:
    TUpDown(QLineEdit* associate, int min, int max, QWidget* parent = nullptr);

    QLineEdit* Associate() const { return associate_; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    void StepBy(int steps);

    QToolButton* btnUp;
    QToolButton* btnDown;

private:
    QLineEdit* associate_;
    int min_, max_;
};

// A read-only rich-text panel for descriptions, hints and tips: it loads no resource
// (images, style sheets: nothing from files, the network or data links) and follows no
// link by itself; a clicked link goes to OnLinkClicked with its target as written.
class THtmlPanel : public QTextBrowser {
public:
    explicit THtmlPanel(QWidget* parent = nullptr);

    std::function<void(const std::string& target)> OnLinkClicked;

    QVariant loadResource(int type, const QUrl& name) override;
};

// The named colours (standard and extended) with their names, and a "Custom..." entry that
// asks for any other colour; a colour without a name gets an entry of its own.
class TColorBox : public QComboBox {
public:
    explicit TColorBox(QWidget* parent = nullptr);

    TColor Selected() const;
    void Select(TColor color);

private:
    void PickCustom();
    int IndexOf(TColor color) const;
    int lastIndex_ = -1;
};

// A section title followed by a line to the right edge, as the option dialogs group controls.
QWidget* SectionHeader(const QString& title, QWidget* parent);

// Dialog border: a title with the close box only, no minimise or maximise.
void SetDialogBorder(QWidget* window);
// The dialogs' font: Tahoma 8, else a sans-serif face of that size.
void SetDialogFont(QWidget* window);
// SaveSettings; a failure is shown in an error box (the settings stay in force for this
// run). False when it failed.
bool SaveSettingsShowingFailure();

// A dialog border's fixed client size: the designed one, or more when the fonts need it.
void FixClientSize(QWidget* window, int width, int height);

} // namespace zt
