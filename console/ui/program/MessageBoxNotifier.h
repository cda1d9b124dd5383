#pragma once
// TMessageBoxNotifier: the program's message boxes (INotifierPort) as QMessageBox, caption
// "Zentharion" unless given, over the active modal window or else the main window (centred on
// the screen while the main window is not shown). Boxes queued from workers are shown one at
// a time in the GUI thread; a text already waiting is not queued again, so a notice repeated
// at every move cannot pile boxes up. Once the event loop is over (Shutdown), boxes go to
// standard error.
//
// Threads: ShowBox blocks in the GUI thread (from another thread it queues); QueueBox from any.
#include "console/core/ports/INotifierPort.h"

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class QWidget;

namespace zt {

class TMessageBoxNotifier final : public QObject, public INotifierPort {
public:
    // Created in the GUI thread.
    explicit TMessageBoxNotifier(QObject* parent = nullptr);
    ~TMessageBoxNotifier() override;

    TBoxAnswer ShowBox(TBoxKind kind, const std::string& text,
                       const std::string& caption = {}) override;
    void QueueBox(TBoxKind kind, const std::string& text, const std::string& caption = {}) override;

    // The window boxes are shown over when no modal window is active.
    std::function<QWidget*()> MainWindow;
    // After the event loop: boxes go to standard error.
    void Shutdown();
    // How many queued boxes wait (the one showing not counted).
    int WaitingCount() const;

    // The box text: CR LF and lone CR become line breaks.
    static std::string BoxText(const std::string& text);

private:
    struct TQueued {
        TBoxKind Kind;
        std::string Text;
        std::string Caption;
    };
    void ShowQueued();
    TBoxAnswer Show(TBoxKind kind, const std::string& text, const std::string& caption);
    bool OnGuiThread() const;

    mutable std::mutex mutex_;
    std::deque<TQueued> queued_;
    bool showing_ = false; // GUI thread
    bool shutDown_ = false;
};

} // namespace zt
