#pragma once
// The sliding alarm pop-ups. TAlarmPopup is one small frameless window that slides up from the
// bottom right corner of a screen, shows a plain text under the title "Zentharion Alarm" and
// closes itself after its time or when clicked. TAlarmPopupHost is the alarm-actions form's
// side of IAlarmActionsPort: refresh threads queue texts under its lock, and the GUI thread
// shows the oldest one for every queued text, several pop-ups cascading upwards.
#include "console/core/ports/IAlarmActionsPort.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

class QPropertyAnimation;
class QScreen;
class QTimer;

namespace zt {

class TAlarmPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int PopupWidth = 220;
    static constexpr int PopupHeight = 120;
    static constexpr int SlideMs = 400;

    // The text is shown as plain text, never as markup; CR LF breaks lines.
    TAlarmPopup(const QString& text, int timeoutMs);

    // Slides in above the cascadeIndex pop-ups already shown on that screen, and starts the
    // time after which it closes.
    void SlideIn(QScreen* screen, int cascadeIndex);

    QString Text() const;
    int TimeoutMs() const { return timeoutMs_; }
    const QLabel* TextLabel() const { return text_; }
    // Where the slide ends.
    QPoint RestingPos() const { return resting_; }

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetHover(bool hover);

    const int timeoutMs_;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QPropertyAnimation* slide_ = nullptr;
    QTimer* timeout_ = nullptr;
    QPoint resting_;
};

class TAlarmPopupHost final : public QObject, public IAlarmActionsPort {
    Q_OBJECT
public:
    // Posted to show the alarm pop-up of a fired alarm action.
    static constexpr int ShowAlarmPopupEvent = 1000; // QEvent::User + 0

    // GUI thread. Registers itself as the alarm-actions port.
    explicit TAlarmPopupHost(QObject* parent = nullptr);
    // Unregisters itself and closes the pop-ups still shown.
    ~TAlarmPopupHost() override;

    // IAlarmActionsPort: any thread.
    void QueuePopup(const std::string& text) override;

    // The pop-ups shown now, oldest first.
    QList<TAlarmPopup*> Popups() const;

    // How long a pop-up stays, read for each pop-up; by default the setting PopupMessageSecs.
    std::function<int()> TimeoutMs;
    // A click on a pop-up; by default BringProgramToFront.
    std::function<void()> OnClicked;
    // The main window and then the first other visible window come to the front (unless the
    // main window is missing or closing). Also the answer to a second start.
    static void BringProgramToFront();

protected:
    bool event(QEvent* event) override;

private:
    void ShowNextPopup();

    std::mutex pendingLock_;
    std::deque<std::string> pending_;
    QList<QPointer<TAlarmPopup>> shown_;
};

} // namespace zt
