// g_signal_connect is a macro over untyped C callbacks; this wrapper takes any callable,
// lambdas with captures included, and checks it against the signal's signature.
#pragma once

#include <glib-object.h>

#include <utility>

namespace gtkbackend {

template <class Signature>
struct SignalThunk;

template <class R, class... Args>
struct SignalThunk<R(Args...)> {
    template <class F>
    static R Call(Args... args, gpointer data) {
        return (*static_cast<F*>(data))(args...);
    }
    template <class F>
    static void Destroy(gpointer data, GClosure*) {
        delete static_cast<F*>(data);
    }
};

template <class Signature, class F>
gulong ConnectWithFlags(gpointer instance, const char* signal, F&& handler, GConnectFlags flags) {
    using Handler = std::decay_t<F>;
    using Thunk = SignalThunk<Signature>;
    return g_signal_connect_data(
        instance, signal, reinterpret_cast<GCallback>(&Thunk::template Call<Handler>),
        new Handler(std::forward<F>(handler)), &Thunk::template Destroy<Handler>, flags);
}

// Connect<gboolean(GtkWidget*, GdkEventKey*)>(widget, "key-press-event", [&](auto*, auto*) {...});
// The signature lists the signal's arguments without the trailing user-data pointer.
template <class Signature, class F>
gulong Connect(gpointer instance, const char* signal, F&& handler) {
    return ConnectWithFlags<Signature>(instance, signal, std::forward<F>(handler), GConnectFlags{});
}

// The same, run after the signal's own handler.
template <class Signature, class F>
gulong ConnectAfter(gpointer instance, const char* signal, F&& handler) {
    return ConnectWithFlags<Signature>(instance, signal, std::forward<F>(handler), G_CONNECT_AFTER);
}

}  // namespace gtkbackend
