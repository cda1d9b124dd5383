/*
 * Shows alarm texts as pop-up windows. Any thread may call QueuePopup: it appends the text under
 * the mutex and posts one custom event per text to the host. The GUI thread handles each event by
 * taking the oldest text, building a TAlarmPopup and sliding it in above the pop-ups still open.
 * Each pop-up deletes itself on close, by click or timer; the host tracks them with QPointers,
 * which then become null and are pruned before the next one is placed.
 */
#include "console/ui/alarms/AlarmPopup.h"

#include "console/core/RegistrySettings.h"
#include "console/core/ports/IMainWindowPort.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zt {

namespace {

// The posted event's number must equal QEvent::User.
static_assert(TAlarmPopupHost::ShowAlarmPopupEvent == QEvent::User);

QFont PopupFont(int pixels, bool bold, bool underline = false) {
    QFont font("Tahoma");
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

void SetTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Both CR LF and a lone CR become LF: "a\r\nb\rc" gives "a\nb\nc". CR LF is replaced first, else
// it would become two breaks.
QString DisplayText(const QString& text) {
    QString lines = text;
    lines.replace("\r\n", "\n");
    lines.replace('\r', '\n');
    return lines;
}

} // namespace

// ---- TAlarmPopup ---------------------------------------------------------------------------

TAlarmPopup::TAlarmPopup(const QString& text, int timeoutMs) : timeoutMs_(timeoutMs) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(PopupWidth, PopupHeight);
    setCursor(Qt::PointingHandCursor);

    title_ = new QLabel(QStringLiteral("Zentharion Alarm"), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(PopupFont(11, true));
    SetTextColour(title_, Qt::white);

    // No parent here; the scroll area takes the label in setWidget below.
    text_ = new QLabel(DisplayText(text));
    text_->setTextFormat(Qt::PlainText); // alarm texts come from plug-ins and users: never markup
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setFont(PopupFont(9, false));
    SetTextColour(text_, Qt::white);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Long texts scroll.
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(text_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent so the gradient of paintEvent shows through.
    scroll->setStyleSheet("background: transparent;");
    scroll->viewport()->setAutoFillBackground(false);
    text_->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 5, 6, 6); // the icon sits at 4, 5
    layout->setSpacing(4);
    layout->addWidget(title_);
    layout->addWidget(scroll, 1);

    slide_ = new QPropertyAnimation(this, "pos", this);
    slide_->setDuration(SlideMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    timeout_ = new QTimer(this);
    timeout_->setSingleShot(true);
    // With WA_DeleteOnClose the timeout's close also deletes the pop-up.
    connect(timeout_, &QTimer::timeout, this, &QWidget::close);
}

void TAlarmPopup::SlideIn(QScreen* screen, int cascadeIndex) {
    // Without a screen a 1024x768 area at the origin is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int x = area.right() - PopupWidth - 8;
    // In that area (right 1023, bottom 767) x is 795; index 0 rests at y 643, index 1 at 519, each
    // pop-up 124 higher.
    resting_ = QPoint(x, area.bottom() - (PopupHeight + 4) * (cascadeIndex + 1));
    const QPoint start(x, area.bottom() + 1);
    move(start);
    show();
    slide_->setStartValue(start);
    slide_->setEndValue(resting_);
    slide_->start();
    // The time starts with the slide, so the 400 ms slide counts toward it.
    timeout_->start(timeoutMs_);
}

QString TAlarmPopup::Text() const { return text_->text(); }

void TAlarmPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0, 0, 255)); // blue
    gradient.setColorAt(1, QColor(0, 0, 128)); // navy
    painter.fillRect(rect(), gradient);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        icon.paint(&painter, QRect(4, 5, 16, 16));
}

void TAlarmPopup::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Emitted before close, so the handler runs while the pop-up still exists.
    emit Clicked();
    close();
}

void TAlarmPopup::enterEvent(QEnterEvent*) { SetHover(true); }
void TAlarmPopup::leaveEvent(QEvent*) { SetHover(false); }

void TAlarmPopup::SetHover(bool hover) {
    text_->setFont(hover ? PopupFont(11, false, true) : PopupFont(9, false));
    SetTextColour(text_, hover ? QColor(0, 255, 255) : QColor(Qt::white)); // aqua
}

// ---- TAlarmPopupHost -----------------------------------------------------------------------

TAlarmPopupHost::TAlarmPopupHost(QObject* parent) : QObject(parent) { SetAlarmActionsPort(this); }

TAlarmPopupHost::~TAlarmPopupHost() {
    // Only if still registered, so a host registered later stays.
    if (AlarmActionsPortOrNull() == this)
        SetAlarmActionsPort(nullptr);
    // Closed pop-ups are already null here, and deleting null does nothing.
    for (const QPointer<TAlarmPopup>& popup : shown_)
        delete popup.data();
}

void TAlarmPopupHost::QueuePopup(const std::string& text) {
    {
        // The lock covers only the push; the event is posted outside it.
        std::lock_guard lock(pendingLock_);
        pending_.push_back(text);
    }
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(ShowAlarmPopupEvent)));
}

bool TAlarmPopupHost::event(QEvent* event) {
    if (event->type() != static_cast<QEvent::Type>(ShowAlarmPopupEvent))
        return QObject::event(event);
    ShowNextPopup();
    return true;
}

QList<TAlarmPopup*> TAlarmPopupHost::Popups() const {
    QList<TAlarmPopup*> popups;
    for (const QPointer<TAlarmPopup>& popup : shown_)
        if (popup)
            popups.append(popup.data());
    return popups;
}

void TAlarmPopupHost::ShowNextPopup() {
    std::string text;
    {
        std::lock_guard lock(pendingLock_);
        if (pending_.empty())
            return;
        text = std::move(pending_.front());
        pending_.pop_front();
    }
    IMainWindowPort* window = MainWindowOrNull();
    // While the main window closes, the text already taken is dropped.
    if (window && window->Closing())
        return;
    // Prunes closed pop-ups so the count below is the cascade index of open ones.
    shown_.removeAll(nullptr);
    // The setting is in seconds: 5 gives 5000 ms.
    const int timeoutMs = TimeoutMs ? TimeoutMs() : GetSettings().PopupMessageSecs * 1000;
    auto* popup = new TAlarmPopup(QString::fromStdString(text), timeoutMs);
    connect(popup, &TAlarmPopup::Clicked, this, [this] {
        if (OnClicked)
            OnClicked();
        else
            BringProgramToFront();
    });
    QWidget* active = QApplication::activeWindow();
    // The active window's screen, else the primary screen.
    QScreen* screen = active && active->screen() ? active->screen() : QGuiApplication::primaryScreen();
    popup->SlideIn(screen, static_cast<int>(shown_.size()));
    shown_.append(popup);
}

void TAlarmPopupHost::BringProgramToFront() {
    IMainWindowPort* window = MainWindowOrNull();
    if (!window || window->Closing())
        return;
    QWidget* main = nullptr;
    // The first top-level QMainWindow counts as the main window.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget)) {
            main = widget;
            break;
        }
    if (!main)
        return;
    if (main->isMinimized())
        main->showNormal();
    main->show();
    main->raise();
    main->activateWindow();
    // An open dialog stays in front of the main window.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != main && widget->isVisible() && !qobject_cast<TAlarmPopup*>(widget) &&
            !(widget->windowFlags() & Qt::Popup)) {
            widget->raise();
            widget->activateWindow();
            break;
        }
}

} // namespace zt
