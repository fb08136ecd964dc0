// The compiled-in context: the values the rest of the program relies on, and a start that
// fails on a bad build setting instead of running half-configured.
#include "app_context.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include "packer.hpp"

namespace quorvane::shell {
namespace {

BuildSettings settings_with_version(std::string_view version) {
    return BuildSettings{
        .version = version,
        .service_url = "http://localhost:3000",
        .update_endpoint = "https://releases.example/quorvane/releases/latest/quorvane-latest.json",
        .update_pubkey = "cHVia2V5",
        .update_allow_insecure = false,
        .automation = false,
    };
}

TEST(AppContext, CarriesTheProductAndTheMainWindow) {
    const auto packed = assets::pack({{"/index.html", {'<', 'p', '>'}}}, 1);
    const auto context =
        build_app_context_on_thread(settings_with_version("0.0.32"), packed.table());
    ASSERT_TRUE(context.has_value()) << context.error().message;

    EXPECT_EQ(context->product.name, "Quorvane");
    EXPECT_EQ(context->product.version.to_string(), "0.0.32");
    EXPECT_EQ(context->product.version.patch, 32u);
    EXPECT_TRUE(context->product.version.pre_release.empty());
    EXPECT_EQ(context->product.internal_name, "quorvane");
    EXPECT_EQ(context->config.identifier, "com.quorvane.app");

    ASSERT_EQ(context->config.windows.size(), 1u);
    const auto& window = context->config.windows.front();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Quorvane");
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    EXPECT_EQ(window.start_page, "index.html");

    EXPECT_EQ(context->config.updater["endpoints"].size(), 1u);
    EXPECT_EQ(context->config.updater["pubkey"], "cHVia2V5");
    EXPECT_FALSE(context->config.updater.contains("dangerousInsecureTransportProtocol"));
    EXPECT_TRUE(context->assets.contains("/index.html"));
}

TEST(AppContext, AnEmptyEndpointSettingLeavesTheUpdaterWithoutEndpoints) {
    auto settings = settings_with_version("0.0.32");
    settings.update_endpoint = "";
    const auto config = build_app_config(settings);
    ASSERT_TRUE(config.has_value());
    EXPECT_TRUE(config->updater["endpoints"].empty());
}

TEST(AppContext, BadSettingsFailTheConstruction) {
    for (const std::string_view version : {"", "1.0", "v1.0.0", "1.0.0-", "01.0.0", "x.y.z"}) {
        const auto context = build_app_context_on_thread(settings_with_version(version), {});
        ASSERT_FALSE(context.has_value()) << version;
        EXPECT_NE(context.error().message.find("failed during creation"), std::string::npos);
    }
    auto settings = settings_with_version("0.0.32");
    settings.service_url = "not a url";
    EXPECT_FALSE(build_app_context(settings, {}).has_value());
}

// The real executables, each stopped by one start-up failure: it must say why in one line on
// standard error and stop with status 101 before any window exists. No display is given, so a
// program with a good version stops at the display, which GTK alone would end with status 1;
// the bad version's program stops at the context before it looks for a display.
TEST(AppContext, TheProgramStopsWithStatus101OnAFailedStart) {
    const struct {
        const char* program;
        std::string_view message;
    } cases[] = {
        {QUORVANE_BAD_VERSION_PROGRAM, "the generated application context failed during creation"},
        {QUORVANE_PROGRAM, "running the application failed: cannot open a display"},
    };
    for (const auto& c : cases) {
        const char* argv[] = {c.program, nullptr};
        g_autofree char* out = nullptr;
        g_autofree char* err = nullptr;
        int wait_status = 0;
        g_autoptr(GError) error = nullptr;
        const char* envp[] = {"HOME=/tmp", nullptr};
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), const_cast<char**>(envp),
                                 G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait_status,
                                 &error))
            << error->message;
        ASSERT_TRUE(WIFEXITED(wait_status)) << c.program;
        EXPECT_EQ(WEXITSTATUS(wait_status), 101) << c.program;
        const std::string message = err;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}

}  // namespace
}  // namespace quorvane::shell
