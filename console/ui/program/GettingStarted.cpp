/*
 * Shows the Getting Started hints: four fixed texts, each with its own show setting, in a
 * stay-on-top window that keeps out of the way of modal dialogs. FormShow loads the hint named by
 * HintKind and installs an application-wide event filter. From then on, each show, hide, move or
 * resize of another top-level window posts one Settle. Settle places the hint beside its subject
 * or the front modal dialog through HintPlace. It then hides the hint with StepAside while a modal
 * dialog is in the way, and shows it again through ComeBack afterwards. A real hide or close
 * removes the filter and saves the settings.
 */
#include "console/ui/program/GettingStarted.h"

#include "console/core/RegistrySettings.h"
#include "console/forms/FormControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHideEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace zt {

namespace {

// FontSize is the Tahoma point size the panel uses for this hint.
struct THint {
    int FontSize;
    const char* Title;
    const char* Body;
};

const THint kHints[] = {
    {7, "The Connections Window",
     "To start monitoring, you must first setup and launch a connection. You can manage all your "
     "connections within this window.<BR><BR>A default local connection is already setup for "
     "you. To launch it, simply double-click on it or highlight it and press "
     "'Connect'.<BR><BR>To create more connections, click 'New...' and you will be required to "
     "enter in all the necessary connection information."},
    {8, "The Alarms Screen",
     "This screen allows you to define custom settings that trigger alarms when a particular "
     "condition is met. These alarms settings are defined in the top section titled 'Alarms "
     "Settings'. The lower section of the screen, titled 'Alarms Log', contains the alarms log "
     "table that displays the triggered alarms.<BR><BR>To define a new alarm simply right-click "
     "on the alarms settings table and select the type of alarm you wish to add. You will then "
     "be required to input the necessary information needed to create the alarm. These alarm "
     "settings can individually be enabled or disabled also.<BR><BR>When an alarm condition is "
     "met and the alarm is triggered, you will see an entry appear in the alarms log table "
     "detailing the date & time, alarm priority, the associated connection and the alarm "
     "description."},
    {7, "Metric Properties",
     "This dialog allows you to add, edit and delete single or multiple metrics of a visual "
     "component.<BR><BR>The first selection you must make is to select a connection from which "
     "your metric(s) will be chosen.<BR><BR>The dataset must then be chosen. Depending on the "
     "connection previously selected, a set of datasets relating to the chosen connection will "
     "be shown. A dataset is simply a area where the objects that hold the metrics are "
     "held.<BR><BR>You must then choose an object. The list of selectable objects also depends "
     "on the dataset chosen. An object is a logical grouping of metrics.<BR><BR>The Metrics "
     "section is where you can now add one or more metrics to the visual component. Clicking "
     "the 'Add Metric' button will create a new undefined metric in the list.<BR><BR>The metric "
     "is chosen in the 'Metric' tab. Depending on the dataset and object selected above, an "
     "associated set of metrics are available in the metric dropdown. Once the metric is "
     "selected, an instance is chosen (if one of required).<BR><BR>Your selected metric (and "
     "instance) will be shown in the metrics list. You can add as many metrics as you wish to "
     "this list.<BR><BR>Once 'OK' is clicked, you will see your visual component initialize "
     "itself and then display the metric value."},
    {7, "Metric Properties - Thresholds",
     "This tab section of the dialog allows you to edit the thresholds of a metric within a "
     "visual component.<BR><BR>The thresholds are defined within the table. You can add, insert "
     "or delete thresholds by clicking the corresponding buttons below the grid. The value in "
     "the Start column defines the starting value of the threshold and the End column defines "
     "the ending value. Only the end value is editable. The Severity column defines the "
     "severity of the particular threshold. There are six different severities to choose from, "
     "lowest to extreme, all having different colors associated with them, ranging from green "
     "to red. The values in the table can also be edited as percentage values, if the metric "
     "has a definable maximum value. Clicking the Percentage checkbox below the table allows "
     "this.<BR><BR>The thresholds gauge at the top of this tab section gives the user an easy "
     "to see view of the thresholds layout by showing their colors in sections corresponding "
     "to the minimum and maximum values of the metric. If a metric has no minimum or no "
     "maximum, then the first or last sections of the gauge will be shaded with visible "
     "diagonal lines indicating that there is no set bounds."},
};

const THint& HintOf(TGettingStartedHint kind) {
    // Kinds from ghConnections to ghThresholds take row kind - 1, so kHints must follow the enum's
    // order. Any other value gets the first row.
    const int index = kind >= ghConnections && kind <= ghThresholds ? kind - 1 : 0;
    return kHints[index];
}

// Null for a kind outside the four. Readers then answer false, and writers change nothing.
bool* SettingOf(TSettings& settings, TGettingStartedHint kind) {
    switch (kind) {
    case ghConnections: return &settings.GettingStarted_Connections;
    case ghAlarms: return &settings.GettingStarted_Alarms;
    case ghMetricProperties: return &settings.GettingStarted_MetricProperties;
    case ghThresholds: return &settings.GettingStarted_Thresholds;
    }
    return nullptr;
}

constexpr TGettingStartedHint kAllHints[] = {ghConnections, ghAlarms, ghMetricProperties,
                                             ghThresholds};

} // namespace

std::string GettingStartedHtml(TGettingStartedHint kind) {
    const THint& hint = HintOf(kind);
    return std::string("<HTML><B>") + hint.Title + "</B><BR><BR>" + hint.Body +
           "<BR><BR>Please view <A HREF=\"Help\">help</A> for more details.</HTML>";
}

int GettingStartedFontSize(TGettingStartedHint kind) { return HintOf(kind).FontSize; }

bool GettingStartedSetting(TGettingStartedHint kind) {
    // Reads a copy of the settings; nothing is written back.
    TSettings settings = GetSettings();
    const bool* setting = SettingOf(settings, kind);
    return setting && *setting;
}

void SetGettingStartedSetting(TGettingStartedHint kind, bool show) {
    ChangeSettings([&](TSettings& s) {
        if (bool* setting = SettingOf(s, kind))
            *setting = show;
    });
}

// Tries the sides of subject in the order right, left, below, above, and takes the first with room
// for the whole hint. When none fits, it takes the side with the most room and cuts the hint to
// that room. Example: screen right edge 1919 and subject right edge 1700 leave 219 pixels, too few
// for a 300-wide hint, so left is tried next.
QRect HintPlace(const QRect& subject, const QSize& hint, const QRect& screen) {
    enum TSide { Right, Left, Below, Above };
    // Room on each side of the subject, inside the screen.
    const int room[] = {screen.right() - subject.right(), subject.left() - screen.left(),
                        screen.bottom() - subject.bottom(), subject.top() - screen.top()};
    const auto fits = [&](TSide side) {
        // Beside the subject, the width must fit; below or above, the height.
        return side <= Left ? room[side] >= hint.width() : room[side] >= hint.height();
    };
    TSide side = Right;
    if (!fits(Right)) {
        const TSide order[] = {Left, Below, Above};
        const auto found = std::find_if(std::begin(order), std::end(order), fits);
        // room follows the TSide order, so the index of its largest entry is the side with the
        // most room.
        side = found != std::end(order) ? *found
                                        : TSide(std::max_element(std::begin(room), std::end(room)) - room);
    }
    // Across the chosen side the size is capped by the room there; along it, by the screen.
    const int width = side <= Left ? std::min(hint.width(), room[side]) : std::min(hint.width(), screen.width());
    const int height = side <= Left ? std::min(hint.height(), screen.height()) : std::min(hint.height(), room[side]);
    // Along the subject's edge, from its top (left), kept inside the screen.
    const int x = side == Right  ? subject.right() + 1
                  : side == Left ? subject.left() - width
                                 : std::clamp(subject.left(), screen.left(), screen.right() + 1 - width);
    const int y = side == Below   ? subject.bottom() + 1
                  : side == Above ? subject.top() - height
                                  : std::clamp(subject.top(), screen.top(), screen.bottom() + 1 - height);
    return {x, y, width, height};
}

TfrmGettingStarted::TfrmGettingStarted(std::function<void()> showHelp,
                                       std::function<void(TGettingStartedHint)> clearShownOnce,
                                       QWidget* parent)
    : TFormDialog(parent), showHelp_(std::move(showHelp)), clearShownOnce_(std::move(clearShownOnce)) {
    setWindowTitle("Getting Started");
    // Stays on top of other windows, which is why it must hide itself when it would cover a modal
    // dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setToolTip("Click the close button at the top-right to close this window");
    BuildControls();
    FixClientSize(this, 197, 197);
}

void TfrmGettingStarted::BuildControls() {
    htmDescription = new THtmlPanel(this);
    htmDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Links react to the mouse only; the text itself is neither selectable nor editable.
    htmDescription->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    htmDescription->setStyleSheet("QTextBrowser { background: white; }");
    // Only the target "Help" does anything, and only when a showHelp callback was given.
    htmDescription->OnLinkClicked = [this](const std::string& target) {
        htmDescriptionHotSpotClick(target);
    };
    chbNeverShowAgain = new QCheckBox("Never show this again", this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(htmDescription, 1);
    layout->addWidget(chbNeverShowAgain);

    connect(chbNeverShowAgain, &QCheckBox::clicked, this, [this] { chbNeverShowAgainClick(); });
}

void TfrmGettingStarted::FormShow() {
    // ComeBack sets comingBack_ around its show(), so this reload is skipped and the text,
    // checkbox and placement stay as they were.
    if (comingBack_)
        return; // the same hint, as the user left it
    steppedAside_ = false;
    subject_ = nullptr;
    besideSubject_ = false;
    htmDescription->setFont(QFont("Tahoma", GettingStartedFontSize(HintKind)));
    htmDescription->setHtml(QString::fromStdString(GettingStartedHtml(HintKind)));
    // The checkbox starts cleared each time; only a click on it changes the setting.
    chbNeverShowAgain->setChecked(false);
    htmDescription->setFocus();
    // Every window that shows or hides from now on may be a modal dialog to keep clear of;
    // one may be open already.
    qApp->installEventFilter(this);
    // Placement waits for the event loop, once this window and any dialog already open have shown.
    // placePending_ stops the filter from posting a second Settle meanwhile.
    placePending_ = true;
    QMetaObject::invokeMethod(this, [this] { Settle(); }, Qt::QueuedConnection);
}

void TfrmGettingStarted::chbNeverShowAgainClick() {
    // Checked means never show, so the stored setting is the negation of the check.
    SetGettingStartedSetting(HintKind, !chbNeverShowAgain->isChecked());
}

void TfrmGettingStarted::htmDescriptionHotSpotClick(const std::string& target) {
    if (target == "Help" && showHelp_)
        showHelp_();
}

void TfrmGettingStarted::ShowBeside(QWidget& subject) {
    // show() runs FormShow, which clears subject_ and besideSubject_. That is why both are set
    // afterwards, and why Settle runs at once as well as through the queued call.
    show();
    subject_ = &subject;
    besideSubject_ = true;
    Settle();
}

QWidget* TfrmGettingStarted::PlacedBeside() const {
    // A visible modal dialog other than this one comes before the subject. A subject that is null
    // or hidden gives null.
    QWidget* front = QApplication::activeModalWidget();
    if (front && front != this && front->isVisible())
        return front;
    return subject_ && subject_->isVisible() ? subject_.data() : nullptr;
}

void TfrmGettingStarted::Settle() {
    // Cleared first, so the shows, hides and moves this Settle causes can post the next one.
    placePending_ = false;
    if (!Showing())
        return;
    if (besideSubject_ && !PlacedBeside()) {
        close(); // the dialog it explains has gone while the hint stood aside
        return;
    }
    if (besideSubject_)
        PlaceBesideFront();
    if (InTheWayOfAModalDialog())
        StepAside();
    else
        ComeBack();
}

void TfrmGettingStarted::PlaceBesideFront() {
    QWidget* subject = PlacedBeside();
    if (!subject)
        return;
    // A subject with no screen falls back to the primary screen; with neither, the hint stays
    // where it is.
    const QScreen* screen = subject->screen() ? subject->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager's frame: this window's own once shown, else the subject's.
    const QRect frame = frameGeometry();
    // Example: a 310x240 frame around a 300x210 window gives a 10x30 border. The hint is placed by
    // its outer size and then resized by its inner size.
    const QSize border = frame.size() != size() ? frame.size() - size()
                                                : subject->frameGeometry().size() - subject->size();
    const QRect place = HintPlace(subject->frameGeometry(), size() + border, screen->availableGeometry());
    resize(place.size() - border);
    move(place.topLeft());
}

// Beside a dialog, the hint is in the way only where it would cover one (the screen may be too
// small for the dialog, its parent and the hint side by side). Without one, any modal dialog
// is in the way: the hint could not be closed while it is open.
bool TfrmGettingStarted::InTheWayOfAModalDialog() const {
    const QRect place = frameGeometry();
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Beside a subject, only a modal window overlapping the hint's frame counts; otherwise any
    // visible modal window does.
    return std::any_of(windows.begin(), windows.end(), [&](const QWidget* window) {
        return window != this && window->isVisible() && window->isModal() &&
               (!besideSubject_ || window->frameGeometry().intersects(place));
    });
}

void TfrmGettingStarted::StepAside() {
    if (!isVisible())
        return;
    // steppedAside_ is set before hide(), so hideEvent sees it and neither ends the watch nor
    // saves.
    steppedAside_ = true;
    hide();
}

void TfrmGettingStarted::ComeBack() {
    if (!steppedAside_)
        return;
    // Back without taking the focus from the window the user works in.
    const bool quiet = testAttribute(Qt::WA_ShowWithoutActivating);
    // Shown without taking activation; the attribute's former value is restored afterwards.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    comingBack_ = true;
    show();
    comingBack_ = false;
    steppedAside_ = false;
    setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

// A window that shows, hides, moves or changes size may be a modal dialog coming, going or
// moving: the hint is placed again.
bool TfrmGettingStarted::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // Only other top-level windows count; changes to child widgets do not. placePending_ folds
        // a burst of such events into one Settle.
        if (watched != this && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            !placePending_) {
            // Once the dialogs in front are settled; posted, as a timer would wait while the
            // change comes from inside another timer's work.
            placePending_ = true;
            QMetaObject::invokeMethod(this, [this] { Settle(); }, Qt::QueuedConnection);
        }
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmGettingStarted::EndWatch() {
    // After this, no window event posts a Settle until the next FormShow.
    qApp->removeEventFilter(this);
    subject_ = nullptr;
    besideSubject_ = false;
    steppedAside_ = false;
}

// The close box, Escape or the owner closing it: the settings are saved every time. Stepping
// aside is no closing.
void TfrmGettingStarted::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A spontaneous hide comes from outside the program, such as a minimise. Like stepping aside,
    // it keeps the watch and leaves the settings unsaved.
    if (event->spontaneous() || steppedAside_)
        return;
    EndWatch();
    SaveSettingsShowingFailure();
}

// The owner closing a hint that stands aside: it does not come back.
void TfrmGettingStarted::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    // A hint standing aside is already hidden, and its hide event did nothing because
    // steppedAside_ was set. So an accepted close is where it ends. A visible hint's close ends in
    // hideEvent instead.
    if (!event->isAccepted() || !steppedAside_)
        return;
    EndWatch();
    SaveSettingsShowingFailure();
}

void TfrmGettingStarted::ReshowHints(bool all, TGettingStartedHint kind) {
    // With all set, every hint is switched back on; otherwise only kind. clearShownOnce_ is told
    // of each hint switched on.
    for (TGettingStartedHint hint : kAllHints)
        if (all || hint == kind) {
            SetGettingStartedSetting(hint, true);
            if (clearShownOnce_)
                clearShownOnce_(hint);
        }
}

} // namespace zt
