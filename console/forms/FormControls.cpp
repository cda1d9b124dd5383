/*
 * Shared dialog controls. TDigitKeyFilter sits as an event filter on a line edit, and
 * NumberFromText reads its text back as an int. TUpDown steps that number within its bounds.
 * THtmlPanel shows rich text without loading resources or following links. TColorBox lists named
 * colours after a "Custom..." entry, which opens a colour picker. The remaining free functions set
 * up dialog windows and save the settings, reporting a failure.
 */
#include "console/forms/FormControls.h"

#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <exception>

namespace zt {

namespace {

class TDigitKeyFilter : public QObject {
public:
    // Parented to the edit, so the filter is destroyed with it.
    TDigitKeyFilter(QLineEdit* edit, int maxDigits) : QObject(edit), edit_(edit), max_(maxDigits) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true swallows the key press; other events pass untouched.
        if (watched == edit_ && event->type() == QEvent::KeyPress)
            return Refused(*static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    // Only typed characters are filtered; keys that type nothing (arrows, Delete) pass.
    bool Refused(const QKeyEvent& key) const {
        const QString text = key.text();
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;
        // isDigit also accepts non-ASCII digits (such as Arabic-Indic), which the check against
        // '9' refuses. Several characters at once, as from an input method, are refused too.
        if (text.size() != 1 || !text.at(0).isDigit() || text.at(0).unicode() > '9')
            return true;
        // With a selection, the typed digit replaces it, so the length cannot grow past max_.
        return max_ > 0 && edit_->text().size() >= max_ && !edit_->hasSelectedText();
    }

    QLineEdit* edit_;
    int max_;
};

struct TNamedColor {
    TColor Color;
    const char* Name;
};

// The standard sixteen, then the extended four, in the colour box's order.
constexpr TNamedColor kNamedColors[] = {
    {clBlack, "Black"},     {clMaroon, "Maroon"},        {clGreen, "Green"},
    {clOlive, "Olive"},     {clNavy, "Navy"},            {clPurple, "Purple"},
    {clTeal, "Teal"},       {clGray, "Gray"},            {clSilver, "Silver"},
    {clRed, "Red"},         {clLime, "Lime"},            {clYellow, "Yellow"},
    {clBlue, "Blue"},       {clFuchsia, "Fuchsia"},      {clAqua, "Aqua"},
    {clWhite, "White"},     {clMoneyGreen, "Money Green"}, {clSkyBlue, "Sky Blue"},
    {clCream, "Cream"},     {clMedGray, "Medium Gray"},
};

// The 16x12 pixmap is filled with the colour and outlined in the painter's default black pen, so
// light colours still show an edge.
QIcon Swatch(TColor color) {
    QPixmap pixmap(16, 12);
    const TColor rgb = ColorToRGB(color);
    pixmap.fill(QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb)));
    QPainter painter(&pixmap);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

QToolButton* ArrowButton(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Holding an arrow repeats its click, stepping again and again.
    button->setAutoRepeat(true);
    // No focus, so clicking an arrow leaves the focus and caret in the edit.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(16, 11);
    return button;
}

} // namespace

void InstallDigitKeyFilter(QLineEdit* edit, int maxDigits) {
    // setMaxLength also cuts pasted text, which the key filter never sees.
    if (maxDigits > 0)
        edit->setMaxLength(maxDigits);
    edit->installEventFilter(new TDigitKeyFilter(edit, maxDigits));
}

std::optional<int> NumberFromText(const QString& text) {
    const std::string digits = text.toStdString();
    int value = 0;
    const char* end = digits.data() + digits.size();
    // from_chars accepts a leading '-' but no '+' or spaces. Text "12a" stops before 'a', so ptr
    // != end and the answer is empty. Text too large for an int gives result_out_of_range.
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

TUpDown::TUpDown(QLineEdit* associate, int min, int max, QWidget* parent)
    : QWidget(parent), associate_(associate), min_(min), max_(max) {
    btnUp = ArrowButton(Qt::UpArrow, this);
    btnDown = ArrowButton(Qt::DownArrow, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(btnUp);
    layout->addWidget(btnDown);
    connect(btnUp, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

void TUpDown::StepBy(int steps) {
    const std::optional<int> number = NumberFromText(associate_->text());
    // The current value is clamped first, so an out-of-range entry steps from the nearest bound.
    // With min 1 and max 10, text "15" plus one gives 10, and "abc" gives 1.
    const int from = number ? std::clamp(*number, min_, max_) : min_;
    const int to = number ? std::clamp(from + steps, min_, max_) : min_;
    associate_->setText(QString::number(to));
}

THtmlPanel::THtmlPanel(QWidget* parent) : QTextBrowser(parent) {
    // Both are off, so a click only emits anchorClicked, handled below, and never navigates the
    // panel.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (OnLinkClicked)
            OnLinkClicked(url.toString().toStdString());
    });
}

// An empty (but not null) answer: the document would otherwise read local files itself.
QVariant THtmlPanel::loadResource(int, const QUrl&) { return QVariant(QByteArray()); }

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
    // The Custom entry at index 0 carries no data; colour entries start at index 1.
    addItem("Custom...");
    for (const TNamedColor& named : kNamedColors)
        addItem(Swatch(named.Color), named.Name, QVariant::fromValue(named.Color));
    // activated fires only on a user's choice, not on setCurrentIndex, so Select does not loop
    // back here.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == 0)
            PickCustom();
        else
            lastIndex_ = index;
    });
}

TColor TColorBox::Selected() const {
    const QVariant item = itemData(currentIndex());
    // The Custom entry has no data and reads as black.
    return item.isValid() ? item.value<TColor>() : clBlack;
}

int TColorBox::IndexOf(TColor color) const {
    // Starts at 1 to skip the data-less Custom entry; the first match wins.
    for (int i = 1; i < count(); ++i)
        if (itemData(i).value<TColor>() == color)
            return i;
    return -1;
}

void TColorBox::Select(TColor color) {
    int index = IndexOf(color);
    if (index < 0) {
        addItem(Swatch(color), QString::fromStdString(ColorToString(color)),
                QVariant::fromValue(color));
        // The new entry is appended last, so later Selects of that colour find it by IndexOf.
        index = count() - 1;
    }
    setCurrentIndex(index);
    lastIndex_ = index;
}

void TColorBox::PickCustom() {
    // At this point the current item is Custom, so Selected() gives black as the picker's start
    // colour.
    const TColor rgb = ColorToRGB(Selected());
    const QColor picked = QColorDialog::getColor(QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb)), this);
    if (picked.isValid())
        Select(RGBColor(uint8_t(picked.red()), uint8_t(picked.green()), uint8_t(picked.blue())));
    else
        setCurrentIndex(std::max(lastIndex_, 1));
}

QWidget* SectionHeader(const QString& title, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* label = new QLabel(title, header);
    auto* line = new QFrame(header);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(label);
    layout->addWidget(line, 1);
    return header;
}

void SetDialogBorder(QWidget* window) {
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void SetDialogFont(QWidget* window) {
    QFont font("Tahoma", 8);
    font.setStyleHint(QFont::SansSerif);
    window->setFont(font);
}

bool SaveSettingsShowingFailure() {
    try {
        SaveSettings();
        return true;
    } catch (const std::exception& e) {
        // The message of the exception is the box's text; the box has no caption.
        Notifier().ShowBox(TBoxKind::Error, e.what());
        return false;
    }
}

void FixClientSize(QWidget* window, int width, int height) {
    // expandedTo keeps each dimension at the larger of design and hint. A 300x200 design with a
    // 320x180 hint becomes 320x200.
    window->setFixedSize(QSize(width, height).expandedTo(window->sizeHint()));
}

} // namespace zt
