#pragma once
// The program's long-lived forms: one of each kind for the whole run, reached by type. A
// form is made at its first use unless the program makes it at start (those whose creation
// others rely on); they are destroyed last-created first.
//
// GUI thread only.
#include <QObject>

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
    // The form, made now when it does not exist yet.
    template <class T>
    T& Get() {
        if (T* form = Find<T>())
            return *form;
        auto maker = makers_.find(typeid(T));
        if (maker == makers_.end())
            throw std::logic_error(std::string("No long-lived form of kind ") + typeid(T).name());
        std::unique_ptr<QObject> form = maker->second();
        T* typed = static_cast<T*>(form.get());
        made_[typeid(T)] = typed;
        order_.push_back(std::move(form));
        return *typed;
    }
    // Null until made.
    template <class T>
    T* Find() const {
        auto it = made_.find(typeid(T));
        return it == made_.end() ? nullptr : static_cast<T*>(it->second);
    }
    bool Empty() const { return order_.empty(); }
    // Every form goes, last-made first.
    void DestroyAll() {
        while (!order_.empty()) {
            std::unique_ptr<QObject> form = std::move(order_.back());
            order_.pop_back();
            for (auto it = made_.begin(); it != made_.end(); ++it)
                if (it->second == form.get()) {
                    made_.erase(it);
                    break;
                }
            form.reset();
        }
    }

private:
    std::map<std::type_index, std::function<std::unique_ptr<QObject>()>> makers_;
    std::map<std::type_index, QObject*> made_;
    std::vector<std::unique_ptr<QObject>> order_;
};

} // namespace zt
