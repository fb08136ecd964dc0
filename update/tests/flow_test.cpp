/*
 * Runs run_update_check end to end against a local HTTPS release server and a FakeApp. The tests
 * check which dialogs appear, in what order and with what text, whether the package is downloaded,
 * and whether the installed program is replaced and a restart requested. Each test first changes
 * the endpoint, the signature, the package or the answer rule, then starts a check and waits for
 * the expected number of dialogs. It joins every thread before asserting on the files. Dialogs are
 * answered OK unless a test sets another rule.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <quorvane/update/flow.hpp>
#include <quorvane/update/install_tree.hpp>

#include "fake_app.hpp"
#include "support.hpp"

namespace quorvane::update {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::LoopbackServer;
using Buttons = DialogRequest::Buttons;

// A release server offering 1.0.0 with a package signed by a throwaway key, and an installed
// tree for the fake application.
class Flow : public ::testing::Test {
protected:
    testing::TempDir root;
    testing::MinisignKey key;
    testing::Bytes package = package_of("1.0.0");
    // Members initialise in declaration order, so package already exists here; a test that
    // replaces package must sign it again itself.
    std::string signature = key.sign(package);
    // Atomic because the server's handler thread increments it while the test thread reads it.
    std::atomic<int> package_requests{0};
    // Runs inside the package handler before any response is set, so a test can hold a download
    // open at will.
    std::function<void()> before_package = [] {};
    std::shared_ptr<testing::FakeApp> app = std::make_shared<testing::FakeApp>();
    std::unique_ptr<LoopbackServer> server;

    // The archive's top folder is "q" and the marker names the given version, so a package for one
    // version can be served behind a manifest for another.
    static testing::Bytes package_of(const char* version) {
        return testing::make_tar_gz({
            {"q", testing::TarEntry::Type::Dir, "", "", 0755},
            {"q/quorvane", testing::TarEntry::Type::File, "new program", "", 0755},
            {"q/quorvane-install-tree", testing::TarEntry::Type::File,
             install_marker_text(*Version::parse(version)), "", 0644},
        });
    }

    void SetUp() override {
        fs::create_directories(root.path() / "app");
        testing::write_text(root.path() / "app" / "quorvane", "old program");
        testing::write_text(root.path() / "app" / "quorvane-install-tree",
                            install_marker_text(*Version::parse("0.0.32")));
        server = std::make_unique<LoopbackServer>(
            [this](httplib::Server& s) {
                // The manifest is built anew on each request, so a signature or package a test
                // changes after SetUp is what the client receives.
                s.Get("/latest.json", [this](const httplib::Request&, httplib::Response& r) {
                    json manifest = {{"version", "1.0.0"},
                                     {"url", server->url("/package.tar.gz", "https")},
                                     {"signature", signature}};
                    r.set_content(manifest.dump(), "application/json");
                });
                // A 204 with no body is what the flow reports as "no update", dialog D2.
                s.Get("/none.json",
                      [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
                s.Get("/package.tar.gz", [this](const httplib::Request&, httplib::Response& r) {
                    ++package_requests;
                    // Called before the counter is read back by the test, after it is incremented,
                    // so a blocked download is already counted.
                    before_package();
                    r.set_content(std::string(package.begin(), package.end()), "application/gzip");
                });
            },
            testing::https_server());
        // The executable points into the temporary tree, so any install replaces root/app and
        // never a real folder.
        app->executable = root.path() / "app" / "quorvane";
        // Lets the client accept the loopback server's own certificate.
        app->hooks.tls_ca_file = testing::loopback_cert().cert;
        use_endpoint("/latest.json");
    }
    // Joins dialog and task threads before the server and the temporary folder, destroyed after
    // TearDown, go away.
    void TearDown() override { app->join_all(); }

    void use_endpoint(const std::string& path) {
        // Replaces the whole configuration, leaving one endpoint and the fixture's public key.
        app->config = {{"endpoints", {server->url(path, "https")}}, {"pubkey", key.public_key()}};
    }
    std::string installed() { return testing::read_text(root.path() / "app" / "quorvane"); }
};

const DialogRequest k_offer{
    "Update Available", "New version 1.0.0 available! Download and install?", Buttons::OkCancel};

// With an empty endpoint list the check fails before any request and shows only the error dialog.
TEST_F(Flow, EmptyEndpointsShowD1) {
    app->config["endpoints"] = json::array();
    run_update_check(app);
    auto dialogs = app->wait_for_dialogs(1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], (DialogRequest{"Error",
                                         "Failed to get updater handle: Updater does not have any "
                                         "endpoints set.",
                                         Buttons::Ok}));
}

TEST_F(Flow, NoNewerVersionShowsD2) {
    use_endpoint("/none.json");
    run_update_check(app);
    auto dialogs = app->wait_for_dialogs(1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], (DialogRequest{"No Update Available", "You are on the latest version.",
                                         Buttons::Ok}));
}

TEST_F(Flow, FailedCheckShowsD3) {
    // No handler serves this path, so the server answers 404 and the fetch fails.
    use_endpoint("/missing.json");
    run_update_check(app);
    auto dialogs = app->wait_for_dialogs(1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], (DialogRequest{"Update Error",
                                         "Failed to check for updates: Could not fetch a valid "
                                         "release JSON from the remote",
                                         Buttons::Ok}));
}

TEST_F(Flow, CancelDownloadsNothing) {
    // Declines every dialog, so the offer is refused.
    app->answer = [](const DialogRequest&) { return false; };
    run_update_check(app);
    app->wait_for_dialogs(1);
    // The first wait sees the offer; joining then lets the refusal callback finish, so the next
    // wait would also see anything it started.
    app->join_all();
    auto dialogs = app->wait_for_dialogs(1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], k_offer);
    EXPECT_EQ(package_requests, 0);
    EXPECT_EQ(installed(), "old program");
}

TEST_F(Flow, AcceptedOfferInstallsAndRestartsAfterD5) {
    run_update_check(app);
    // Two dialogs: the offer, accepted, and then the success message.
    auto dialogs = app->wait_for_dialogs(2);
    app->join_all();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0], k_offer);
    EXPECT_EQ(dialogs[1],
              (DialogRequest{"Update Success", "Update installed. The app will now restart.",
                             Buttons::Ok}));
    EXPECT_EQ(installed(), "new program");
    // The restart is requested once the success dialog is closed.
    EXPECT_EQ(app->restarts, 1);
}

TEST_F(Flow, BadSignatureShowsD6AndKeepsTheProgram) {
    testing::MinisignKey other;
    // The manifest is built per request, so it now carries a signature by a key the configuration
    // does not trust.
    signature = other.sign(package);
    run_update_check(app);
    auto dialogs = app->wait_for_dialogs(2);
    app->join_all();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1], (DialogRequest{"Update Error",
                                         "Failed to install update: The signature was created with "
                                         "a different key than the one provided",
                                         Buttons::Ok}));
    EXPECT_EQ(installed(), "old program");
    EXPECT_EQ(app->restarts, 0);
}

// Each refusal of the installation is D6 with its reason, and the program stays as it was.
TEST_F(Flow, RefusedInstallationsShowD6) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string reason;
    } cases[] = {
        {"a signed older package behind a newer manifest", [&] { package = package_of("0.0.30"); },
         "the package holds version 0.0.30, not the offered version 1.0.0"},
        {"a folder that is not an install tree",
         [&] {
             package = package_of("1.0.0");
             fs::remove(root.path() / "app" / "quorvane-install-tree");
         },
         "the folder " + (root.path() / "app").string() + " is not a Quorvane install tree"},
    };
    // The cases share one fixture and run in order, so the second restores a 1.0.0 package and
    // dialogs from the first stay recorded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Signs again with the trusted key, so only the version or folder check can refuse.
        signature = key.sign(package);
        // Waiting for zero returns at once with everything recorded so far, which is the base for
        // this case's count.
        auto shown = app->wait_for_dialogs(0).size();
        run_update_check(app);
        // Each case adds two dialogs: the accepted offer and the refusal.
        auto dialogs = app->wait_for_dialogs(shown + 2);
        app->join_all();
        ASSERT_EQ(dialogs.size(), shown + 2);
        EXPECT_EQ(dialogs.back().title, "Update Error");
        EXPECT_TRUE(dialogs.back().message.starts_with("Failed to install update: " + c.reason))
            << dialogs.back().message;
        EXPECT_EQ(installed(), "old program");
        EXPECT_EQ(app->restarts, 0);
    }
}

TEST_F(Flow, SecondInstallWhileOneRunsIsRefused) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> first_started;
    // std::function needs a copyable lambda and a once_flag cannot be copied, so the flag sits in
    // a shared_ptr; only the first download blocks.
    before_package = [&, once = std::make_shared<std::once_flag>()] {
        std::call_once(*once, [&] {
            first_started.set_value();
            released.wait();
        });
    };
    run_update_check(app);
    // Returns once the first install is inside its download, holding whatever guards the tree.
    first_started.get_future().wait();
    run_update_check(app);
    // Offer one, offer two and the refusal of the second make three while the first download is
    // still held.
    auto dialogs = app->wait_for_dialogs(3);
    release.set_value();
    // Releasing the first download lets it finish, which adds the success dialog as the fourth.
    dialogs = app->wait_for_dialogs(4);
    app->join_all();
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[2], (DialogRequest{"Update Error",
                                         "Failed to install update: An update is already being "
                                         "installed.",
                                         Buttons::Ok}));
    EXPECT_EQ(dialogs[3].title, "Update Success");
    // The refused second install never downloaded the package.
    EXPECT_EQ(package_requests, 1);
}

}  // namespace
}  // namespace quorvane::update
