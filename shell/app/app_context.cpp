/*
 * Builds the AppContext, which holds the configuration, the version parsed as a semantic version,
 * product facts and an asset store over the embedded table. build_app_context_on_thread runs that
 * build on a new pthread with an 8 MiB stack and joins it before returning. The caller therefore
 * blocks, and the job struct on its stack stays alive for the thread's whole run. A failed config,
 * a bad version, a failed thread creation or a std::exception thrown inside the thread each come
 * back as a StartupError.
 */
#include "app_context.hpp"

#include <pthread.h>

#include <cstring>
#include <optional>

namespace quorvane::shell {
namespace {

// 8 * 1024 * 1024 = 8,388,608 bytes; the thread-creation error message spells out "8MiB" and must
// be kept in step with this value.
constexpr std::size_t k_context_stack_size = 8 * 1024 * 1024;

}  // namespace

tl::expected<AppContext, StartupError> build_app_context(const BuildSettings& settings,
                                                         assets::AssetTable asset_table) {
    auto config = build_app_config(settings);
    if (!config) return tl::unexpected(config.error());
    // A version that does not parse stops start-up; the message quotes the version and appends the
    // parser's own error text.
    auto version = update::Version::parse(config->version);
    if (!version) {
        return tl::unexpected(StartupError{"the version \"" + config->version +
                                           "\" is not a semantic version: " + version.error()});
    }
    ProductInfo product{
        .name = config->product_name,
        .version = std::move(*version),
        .authors = "you",
        .description = "Quorvane frontend client",
        .internal_name = "quorvane",
    };
    return AppContext{std::move(*config), assets::AssetStore(asset_table), std::move(product)};
}

tl::expected<AppContext, StartupError> build_app_context_on_thread(const BuildSettings& settings,
                                                                   assets::AssetTable asset_table) {
    // Everything the thread needs and returns, passed by pointer. `settings` is a reference, which
    // is valid because the caller's argument outlives the join. `result` stays empty until the
    // thread writes it.
    struct Job {
        const BuildSettings& settings;
        assets::AssetTable table;
        std::optional<tl::expected<AppContext, StartupError>> result;
    } job{settings, asset_table, std::nullopt};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, k_context_stack_size);
    pthread_t thread;
    const int error = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto* running = static_cast<Job*>(data);
            // An exception cannot leave a thread's start routine: it would end the process
            // without the one line a failed start writes.
            try {
                running->result = build_app_context(running->settings, running->table);
            } catch (const std::exception& thrown) {
                running->result = tl::unexpected(StartupError{thrown.what()});
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return tl::unexpected(StartupError{
            std::string("unable to create thread with 8MiB stack: ") + std::strerror(error)});
    }
    // The join is what keeps `job` alive while the thread uses it. After the thread returns
    // normally, one of its two branches has set `result`.
    pthread_join(thread, nullptr);
    // An inner failure is wrapped once more, so its message reads with this prefix in front of the
    // original text.
    if (!job.result->has_value()) {
        return tl::unexpected(
            StartupError{"the generated application context failed during creation: " +
                         job.result->error().message});
    }
    return std::move(*job.result);
}

}  // namespace quorvane::shell
