#pragma once
// The program's long-lived forms: one of each kind for the whole run, reached by type. A
// form is made at its first use unless the program makes it at start (those whose creation
// others rely on).
//
// Ownership: a form made with a Qt parent (the main window) is its parent's, as every child
// widget is; a form made without one (the wait box, which must stay usable while the window is
// disabled) is the registry's. The registry reaches every form through a QPointer, so either
// may go first: a form its window took with it is simply gone from here.
//
// GUI thread only.
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <vector>

namespace zt {

class TFormRegistry {
public:
    TFormRegistry() = default;
    ~TFormRegistry() { DestroyAll(); }
    TFormRegistry(const TFormRegistry&) = delete;
    TFormRegistry& operator=(const TFormRegistry&) = delete;

    // How a form of kind T is made.
    template <class T>
    void Add(std::function<std::unique_ptr<T>()> make) {
        makers_[typeid(T)] = [make = std::move(make)]() -> std::unique_ptr<QObject> { return make(); };
    }
    // The form, made now when it does not exist (or no longer does).
    template <class T>
    T& Get() {
        if (T* form = Find<T>())
            return *form;
        auto maker = makers_.find(typeid(T));
        if (maker == makers_.end())
            throw std::logic_error(std::string("No long-lived form of kind ") + typeid(T).name());
        T* form = static_cast<T*>(Keep(typeid(T), maker->second()));
        return *form;
    }
    // Null until made, and again once its window has taken it.
    template <class T>
    T* Find() const {
        auto it = made_.find(typeid(T));
        return it == made_.end() ? nullptr : static_cast<T*>(it->second.data());
    }
    // No form is alive.
    bool Empty() const {
        for (const QPointer<QObject>& form : order_)
            if (form)
                return false;
        return true;
    }
    // Ends every form still alive, last-made first, so none outlives a form it was made with;
    // the program calls it before the window goes, while the forms' destructors can still
    // reach it. Deleting a child early is Qt's own way to end it: its parent lets go of it.
    void DestroyAll() {
        made_.clear();
        while (!order_.empty()) {
            QPointer<QObject> form = order_.back();
            order_.pop_back();
            delete form.data();
        }
    }

private:
    QObject* Keep(std::type_index kind, std::unique_ptr<QObject> made) {
        QObject* form = made.release(); // its Qt parent's, or the registry's when it has none
        made_[kind] = form;
        order_.push_back(form);
        return form;
    }

    std::map<std::type_index, std::function<std::unique_ptr<QObject>()>> makers_;
    std::map<std::type_index, QPointer<QObject>> made_;
    std::vector<QPointer<QObject>> order_; // in the order made
};

} // namespace zt
