#pragma once
// Loading a connection pack as the console does (dlopen for the calls, then dlclose) and driving
// its dialog offscreen from timers that act on the modal window once it shows.
#include "common/PluginAbi.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <functional>
#include <string>

namespace zt::test {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "MorandelTest";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

inline void AssignText(void* var, const char* utf8, size_t len) {
    static_cast<std::string*>(var)->assign(utf8, len);
}

// One load of the pack, freed when it goes.
class TPack {
public:
    explicit TPack(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            ADD_FAILURE() << dlerror();
    }
    ~TPack() {
        if (handle_)
            dlclose(handle_);
    }
    TPack(const TPack&) = delete;
    TPack& operator=(const TPack&) = delete;

    template <class Fn> Fn Bind(const char* name) const {
        return handle_ ? reinterpret_cast<Fn>(dlsym(handle_, name)) : nullptr;
    }

    std::string ShowConnection(QWidget* parent, const std::string& caption, const std::string& next,
                               const std::string& existing) const {
        std::string result = "untouched";
        zt_text_out out{&result, AssignText};
        auto fn = Bind<zt_ShowConnection_fn>("ShowConnection");
        if (fn)
            fn(&out, parent, caption.c_str(), next.c_str(), existing.c_str());
        return result;
    }
    std::string TextOf(const char* name) const {
        std::string result = "untouched";
        zt_text_out out{&result, AssignText};
        if (auto fn = Bind<zt_GetConnectionInfoForDatasources_fn>(name))
            fn(&out);
        return result;
    }
    std::string Warning(int32_t index) const {
        std::string result = "untouched";
        zt_text_out out{&result, AssignText};
        if (auto fn = Bind<zt_OnConnectionCantRetrieveMetricWarning_fn>("OnConnectionCantRetrieveMetricWarning"))
            fn(&out, index);
        return result;
    }
    bool Available(const char* parameters) const {
        auto fn = Bind<zt_ConnectionAvailable_fn>("ConnectionAvailable");
        return fn && fn(parameters) != 0;
    }

private:
    void* handle_;
};

inline bool PackIsLoadedAt(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Runs step on the modal window once one that passes isIt is shown; closes whatever is modal
// after about two seconds without one, so a broken dialog fails instead of hanging.
inline void WhenShown(std::function<bool(QWidget*)> isIt, std::function<void(QWidget*)> step, int tries = 400) {
    QTimer::singleShot(5, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && isIt(modal)) {
            step(modal);
        } else if (tries > 0) {
            WhenShown(isIt, step, tries - 1);
        } else {
            ADD_FAILURE() << "the expected window did not show";
            if (modal)
                modal->close();
        }
    });
}

inline bool IsMessageBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }

template <class T> T* Child(QWidget* form, const char* name) {
    T* child = form->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

inline void Click(QWidget* form, const char* button) { Child<QAbstractButton>(form, button)->click(); }

// A loopback TCP socket: listening, or bound and closed again (a port nothing answers on).
class TLoopbackPort {
public:
    explicit TLoopbackPort(bool listening) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (listening && listen(fd_, 4) != 0))
            ADD_FAILURE() << "no loopback socket";
        port_ = ntohs(address.sin_port);
        if (!listening) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~TLoopbackPort() {
        if (fd_ >= 0)
            close(fd_);
    }
    std::string Port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace zt::test
