/*
 * Implements the notifier with modal QMessageBox boxes, routing calls from other threads through a
 * queue guarded by a mutex and drained on the object's own thread. ShowBox shows the box directly
 * on that thread; on any other it queues through QueueBox and returns a default answer at once.
 * QueueBox drops a box whose kind and text already wait, then posts ShowQueued, which shows the
 * queued boxes one after another. Shutdown sets a flag under the mutex and prints what is left,
 * after which every path writes to standard error instead of showing.
 */
#include "console/ui/program/MessageBoxNotifier.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <iostream>

namespace zt {

namespace {

const char* KindName(TBoxKind kind) {
    switch (kind) {
    case TBoxKind::Information: return "Information";
    case TBoxKind::Warning: return "Warning";
    case TBoxKind::Error: return "Error";
    case TBoxKind::Confirmation: return "Confirmation";
    }
    // Reached only for a value outside the four enumerators, which gets an empty name.
    return "";
}

} // namespace

TMessageBoxNotifier::TMessageBoxNotifier(QObject* parent) : QObject(parent) {}

TMessageBoxNotifier::~TMessageBoxNotifier() = default;

bool TMessageBoxNotifier::OnGuiThread() const {
    // Compares with the thread the object lives in, the one it was created in unless it was moved.
    return QThread::currentThread() == thread();
}

std::string TMessageBoxNotifier::BoxText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // For example "a\r\nb\rc\nd" becomes "a\nb\nc\nd": CR LF gives one line break, not two.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

TBoxAnswer TMessageBoxNotifier::ShowBox(TBoxKind kind, const std::string& text,
                                        const std::string& caption) {
    if (!OnGuiThread()) {
        QueueBox(kind, text, caption);
        // A queued caller cannot wait for the user's answer: a confirmation reads as No, every
        // other kind as Ok.
        return kind == TBoxKind::Confirmation ? TBoxAnswer::No : TBoxAnswer::Ok;
    }
    return Show(kind, text, caption);
}

void TMessageBoxNotifier::QueueBox(TBoxKind kind, const std::string& text,
                                   const std::string& caption) {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) {
            std::cerr << "Zentharion " << KindName(kind) << ": " << BoxText(text) << std::endl;
            return;
        }
        for (const TQueued& waiting : queued_)
            if (waiting.Text == text && waiting.Kind == kind)
                return;
        queued_.push_back({kind, text, caption});
    }
    // One call is posted per queued box; calls arriving after the queue is drained find it empty
    // and return.
    QMetaObject::invokeMethod(this, [this] { ShowQueued(); }, Qt::QueuedConnection);
}

void TMessageBoxNotifier::ShowQueued() {
    if (showing_)
        return; // the box showing now goes on with the queue when it closes
    showing_ = true;
    for (;;) {
        TQueued next;
        {
            std::lock_guard lock(mutex_);
            if (queued_.empty() || shutDown_)
                break;
            next = std::move(queued_.front());
            queued_.pop_front();
        }
        // Show runs a nested event loop, in which further posted ShowQueued calls arrive and
        // return at the showing_ check.
        Show(next.Kind, next.Text, next.Caption);
    }
    showing_ = false;
}

TBoxAnswer TMessageBoxNotifier::Show(TBoxKind kind, const std::string& text,
                                     const std::string& caption) {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) {
            std::cerr << "Zentharion " << KindName(kind) << ": " << BoxText(text) << std::endl;
            return kind == TBoxKind::Confirmation ? TBoxAnswer::No : TBoxAnswer::Ok;
        }
    }
    // The active modal window comes first so the box is usable over it; MainWindow may be unset,
    // hence the check.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent && MainWindow)
        parent = MainWindow();
    // A box over a window not shown yet (the alarms file read before the main window's first
    // showing) would be centred on that window's unplaced geometry, the screen's top left: such
    // a box stands alone, centred on the screen.
    if (parent && !parent->window()->isVisible())
        parent = nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(caption.empty() ? "Zentharion" : caption));
    box.setText(QString::fromStdString(BoxText(text)));
    // Plain text, so markup characters in a message are shown as written.
    box.setTextFormat(Qt::PlainText);
    switch (kind) {
    case TBoxKind::Information: box.setIcon(QMessageBox::Information); break;
    case TBoxKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TBoxKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TBoxKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    if (kind == TBoxKind::Confirmation) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Yes is the default so Enter confirms; any result other than Yes counts as No.
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? TBoxAnswer::Yes : TBoxAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return TBoxAnswer::Ok;
}

void TMessageBoxNotifier::Shutdown() {
    std::deque<TQueued> left;
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        // Swapped out under the lock and printed afterwards, so the stream writes happen without
        // holding the mutex.
        left.swap(queued_);
    }
    for (const TQueued& box : left)
        std::cerr << "Zentharion " << KindName(box.Kind) << ": " << BoxText(box.Text) << std::endl;
}

int TMessageBoxNotifier::WaitingCount() const {
    std::lock_guard lock(mutex_);
    // Counts only waiting entries, since ShowQueued pops each one before showing it.
    return int(queued_.size());
}

} // namespace zt
