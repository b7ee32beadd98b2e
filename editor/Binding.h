#pragma once

// Binding — a two-way connection to a value that someone else owns: read it
// with get(), write it with set(). The editor view takes the paper's
// manuscript, media and compute records this way; the owner decides what a
// write means (the paper notes a change only when the value differs).
//
// A binding without a getter reads the default value, one without a setter
// drops writes; bindings to an object that has gone do the same (see
// bindingTo()). Main thread.

#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

namespace lumivarka {

template <typename T>
class Binding {
public:
    Binding() = default;
    // `isAlive` answers false once the owner of the value has gone; without
    // it the binding counts as alive while it has a getter.
    Binding(std::function<T()> getter, std::function<void(const T&)> setter, std::function<bool()> isAlive = {})
        : m_getter(std::move(getter))
        , m_setter(std::move(setter))
        , m_isAlive(std::move(isAlive))
    {
    }

    T get() const { return m_getter ? m_getter() : T{}; }
    void set(const T& value) const
    {
        if (m_setter && alive())
            m_setter(value);
    }
    // False once the owner of the value has gone, or when nothing is bound.
    bool alive() const { return m_isAlive ? m_isAlive() : static_cast<bool>(m_getter); }

    // A plain value that lives in the binding itself; for tests and previews.
    static Binding constant(T value)
    {
        auto stored = std::make_shared<T>(std::move(value));
        return {[stored] { return *stored; }, [stored](const T& next) { *stored = next; }, [] { return true; }};
    }

private:
    std::function<T()> m_getter;
    std::function<void(const T&)> m_setter;
    std::function<bool()> m_isAlive;
};

// A binding to a property of a QObject, held weakly: reading a gone object
// gives the default value, writing to it does nothing.
template <typename T, typename Owner, typename Getter, typename Setter>
Binding<T> bindingTo(Owner* owner, Getter getter, Setter setter)
{
    QPointer<Owner> weak(owner);
    return {[weak, getter]() -> T { return weak != nullptr ? T(std::invoke(getter, *weak)) : T{}; },
        [weak, setter](const T& value) {
            if (weak != nullptr)
                std::invoke(setter, *weak, value);
        },
        [weak] { return weak != nullptr; }};
}

} // namespace lumivarka
