// The one way the native code owns GLib things and hands C++ callables to GLib: owners that
// unref on scope exit, one GError-to-text, a typed signal connect whose callable lives as long
// as the connection, and work on the task pool answered on the main loop. g_autoptr stays the
// tool for a value that lives in one scope; these are for values held beyond it.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace quorvane::glib {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

// Holds one reference of a GObject (or of a type unref'd with g_object_unref).
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using Bytes = std::unique_ptr<GBytes, BytesUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Takes a new reference to `object`, for an owner of one it does not hold yet.
template <typename T>
Object<T> ref(T* object) {
    return Object<T>(static_cast<T*>(g_object_ref(object)));
}

// Bytes that take `data` over without copying it; it is freed with the last reference.
template <typename Container>
Bytes take_bytes(Container data) {
    auto* owned = new Container(std::move(data));
    return Bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<Container*>(p); },
        owned));
}

// The error's message, or "unknown error" when a call failed without setting one.
inline std::string error_text(const GError* error) {
    return error != nullptr ? error->message : "unknown error";
}

// As error_text, and frees the error.
inline std::string take_error_text(GError* error) {
    const Error owned(error);
    return error_text(owned.get());
}

// Calls `fn` where nothing may unwind (a callback from C, a thread's function): what it throws
// stops here, and one line on standard error says what was lost. A value-returning `fn` answers
// its return type's default (FALSE, 0, null) instead.
template <typename Fn, typename... Args>
auto call_guarded(const char* what, Fn& fn, Args... args) noexcept -> decltype(fn(args...)) {
    using R = decltype(fn(args...));
    try {
        return fn(args...);
    } catch (const std::exception& error) {
        g_printerr("quorvane: %s failed: %s\n", what, error.what());
    } catch (...) {
        g_printerr("quorvane: %s failed\n", what);
    }
    if constexpr (!std::is_void_v<R>) return R{};
}

namespace detail {

template <typename Signature>
struct Connector;

template <typename R, typename... Args>
struct Connector<R(Args...)> {
    template <typename Fn>
    static gulong connect(gpointer instance, const char* signal, Fn fn) {
        return g_signal_connect_data(
            instance, signal, G_CALLBACK(+[](Args... args, gpointer data) -> R {
                return call_guarded("a signal handler", *static_cast<Fn*>(data), args...);
            }),
            new Fn(std::move(fn)), [](gpointer data, GClosure*) { delete static_cast<Fn*>(data); },
            G_CONNECT_DEFAULT);
    }
};

}  // namespace detail

// Connects `fn` to `signal` of `instance`. `Signature` is the handler's C signature without the
// trailing user-data pointer, e.g. gboolean(WebKitWebView*, WebKitLoadEvent). The callable is
// kept until the handler is disconnected or the instance finalised.
template <typename Signature, typename Fn>
gulong connect(gpointer instance, const char* signal, Fn fn) {
    return detail::Connector<Signature>::connect(instance, signal, std::move(fn));
}

// The callback and user data for a GIO asynchronous call: `fn(source, result)` runs once when
// the call completes, and is freed after it.
struct ReadyCallback {
    GAsyncReadyCallback callback;
    gpointer data;
};

template <typename Fn>
ReadyCallback on_ready(Fn fn) {
    return {[](GObject* source, GAsyncResult* result, gpointer data) {
                const std::unique_ptr<Fn> owned(static_cast<Fn*>(data));
                call_guarded("a completion callback", *owned, source, result);
            },
            new Fn(std::move(fn))};
}

// Runs `fn` on the default main context's loop, soon; the caller does not wait.
inline void invoke_on_main(std::function<void()> fn) {
    g_main_context_invoke_full(
        g_main_context_default(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            call_guarded("a main-loop call", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs `work` on GLib's task pool, then `answer` with its result in the main context of the
// calling thread (the main loop, when called from the main thread). A `work` that returns
// nothing is answered with no arguments; without an `answer` nobody waits for the work. A
// `work` that throws is not answered: `answer` is freed unrun, and with it what it holds.
template <typename Work, typename Answer = std::nullptr_t>
void run_in_pool(Work work, Answer answer = nullptr) {
    using Result = std::invoke_result_t<Work&>;
    using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    constexpr bool answered = !std::is_null_pointer_v<Answer>;
    struct Job {
        Work work;
        Answer answer;
        std::optional<Stored> result;
    };
    GAsyncReadyCallback on_done = nullptr;
    if constexpr (answered) {
        on_done = [](GObject*, GAsyncResult* result, gpointer) {
            auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
            if (!job->result) return;
            if constexpr (std::is_void_v<Result>) {
                call_guarded("a task's answer", job->answer);
            } else {
                auto deliver = [job] { job->answer(std::move(*job->result)); };
                call_guarded("a task's answer", deliver);
            }
        };
    }
    const Object<GTask> task(g_task_new(nullptr, nullptr, on_done, nullptr));
    g_task_set_task_data(task.get(), new Job{std::move(work), std::move(answer), std::nullopt},
                         [](gpointer data) { delete static_cast<Job*>(data); });
    g_task_run_in_thread(task.get(), [](GTask* running, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Job*>(data);
        auto run = [job] {
            if constexpr (std::is_void_v<Result>) {
                job->work();
                job->result = true;
            } else {
                job->result = job->work();
            }
        };
        call_guarded("a task", run);
        g_task_return_boolean(running, TRUE);
    });
}

}  // namespace quorvane::glib
