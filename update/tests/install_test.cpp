#include <gtest/gtest.h>
#include <sys/stat.h>

#include <quorvane/update/install.hpp>
#include <set>

#include "extract.hpp"
#include "fake_app.hpp"
#include "support.hpp"

namespace quorvane::update {
namespace {

namespace fs = std::filesystem;
using testing::TarEntry;
using Type = TarEntry::Type;

// An installed tree at <tmp>/app with one file, and the package of a newer one.
class Install : public ::testing::Test {
protected:
    testing::TempDir root;
    fs::path app_dir = root.path() / "app";
    testing::FakeApp app;
    testing::Bytes package = testing::make_tar_gz({
        {"Renamed.app", Type::Dir, "", "", 0755},
        {"Renamed.app/quorvane", Type::File, "new program", "", 0755},
        {"Renamed.app/share/readme", Type::File, "new readme", "", 0600},
        {"Renamed.app/current", Type::Symlink, "", "quorvane"},
    });

    void SetUp() override {
        fs::create_directories(app_dir);
        testing::write_text(app_dir / "quorvane", "old program");
    }
    bool old_tree_intact() const {
        return testing::read_text(app_dir / "quorvane") == "old program" &&
               !fs::exists(app_dir / "share");
    }
};

std::set<std::string> working_dirs() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        auto name = entry.path().filename().string();
        if (name.starts_with("quorvane-update-") && !name.starts_with("quorvane-update-test-"))
            names.insert(name);
    }
    return names;
}

TEST_F(Install, ReplacesTheTreeKeepingModesAndLinks) {
    auto before = working_dirs();
    auto result = install_package(package, app_dir, app);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(testing::read_text(app_dir / "quorvane"), "new program");
    EXPECT_EQ(testing::read_text(app_dir / "share/readme"), "new readme");
    EXPECT_EQ(fs::status(app_dir / "quorvane").permissions() & fs::perms::all,
              static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(app_dir / "share/readme").permissions() & fs::perms::all,
              static_cast<fs::perms>(0600));
    EXPECT_EQ(fs::status(app_dir).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::read_symlink(app_dir / "current"), "quorvane");
    EXPECT_EQ(working_dirs(), before);
}

TEST_F(Install, NonGzipPackageChangesNothing) {
    auto before = working_dirs();
    for (const auto& bytes : {testing::to_bytes("definitely not gzip"), testing::Bytes{}}) {
        auto result = install_package(bytes, app_dir, app);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, UpdateError::Kind::Io);
        EXPECT_TRUE(old_tree_intact());
    }
    // A truncated gzip stream fails while reading entries.
    testing::Bytes truncated(package.begin(),
                             package.begin() + static_cast<long>(package.size() / 2));
    EXPECT_FALSE(install_package(truncated, app_dir, app));
    EXPECT_TRUE(old_tree_intact());
    EXPECT_EQ(working_dirs(), before);
}

TEST_F(Install, FailedReplacementPutsTheOldTreeBack) {
    int calls = 0;
    InstallHooks hooks;
    hooks.rename = [&](const fs::path& from, const fs::path& to) {
        if (++calls == 2) return std::make_error_code(std::errc::no_space_on_device);
        std::error_code ec;
        fs::rename(from, to, ec);
        return ec;
    };
    auto before = working_dirs();
    auto result = install_package(package, app_dir, app, hooks);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_TRUE(old_tree_intact());
    EXPECT_EQ(working_dirs(), before);
}

TEST_F(Install, CrossDeviceMoveFailsWithTheSystemText) {
    struct stat tmp {
    }, shm{};
    if (::stat(fs::temp_directory_path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        tmp.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    char pattern[] = "/dev/shm/quorvane-xdev-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    fs::path other = pattern;
    testing::write_text(other / "quorvane", "old program");
    auto result = install_package(package, other, app);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, std::make_error_code(std::errc::cross_device_link).message());
    EXPECT_EQ(testing::read_text(other / "quorvane"), "old program");
    fs::remove_all(other);
}

class Privileged : public Install {
protected:
    InstallHooks denied(std::vector<std::string> elevate) {
        InstallHooks hooks;
        hooks.elevate = std::move(elevate);
        // Running as root in CI, so the denial is simulated for the first move only.
        hooks.rename = [first = std::make_shared<bool>(true)](const fs::path& from,
                                                              const fs::path& to) {
            if (std::exchange(*first, false))
                return std::make_error_code(std::errc::permission_denied);
            std::error_code ec;
            fs::rename(from, to, ec);
            return ec;
        };
        return hooks;
    }
};

TEST_F(Privileged, MoveRunsThroughTheElevationProgram) {
    // `env` stands in for the elevation program: it runs the fixed script with the two paths.
    auto before = working_dirs();
    auto result = install_package(package, app_dir, app, denied({"env"}));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(testing::read_text(app_dir / "quorvane"), "new program");
    EXPECT_EQ(working_dirs(), before);
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_EQ(entry.path(), app_dir) << "privileged backup left behind";
}

TEST_F(Privileged, PathsCannotChangeTheCommand) {
    fs::path odd = root.path() / "it's $(touch pwned) \"q\"; x";
    fs::rename(app_dir, odd);
    app_dir = odd;
    auto result = install_package(package, app_dir, app, denied({"env"}));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(testing::read_text(app_dir / "quorvane"), "new program");
    EXPECT_FALSE(fs::exists(root.path() / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(Privileged, FailureToElevateKeepsTheOldTree) {
    struct Case {
        const char* name;
        std::vector<std::string> elevate;
        bool main_thread;
    } cases[] = {
        {"elevation program missing", {"/nonexistent/pkexec"}, true},
        {"prompt cancelled", {"false"}, true},
        {"main thread unreachable", {"env"}, false},
    };
    auto before = working_dirs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.main_thread_reachable = c.main_thread;
        auto result = install_package(package, app_dir, app, denied(c.elevate));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, "Failed to move the new app into place");
        EXPECT_TRUE(old_tree_intact());
        EXPECT_EQ(working_dirs(), before);
    }
}

// Hostile packages: nothing may appear outside the extraction directory.
TEST(Extract, SkipsEntriesThatLeaveTheDirectory) {
    testing::TempDir root;
    fs::path target = root.path() / "target";
    fs::path outside = root.path() / "outside";
    fs::create_directories(target);
    fs::create_directories(outside);
    testing::write_text(outside / "victim", "untouched");

    auto package = testing::make_tar_gz({
        {"top", Type::Dir, "", "", 0755},
        {"top/../../outside/dotdot", Type::File, "x", ""},
        {"top/sub/../../../outside/dotdot2", Type::File, "x", ""},
        {(outside / "absolute").string(), Type::File, "x", ""},
        {"top/escape", Type::Symlink, "", outside.string()},
        {"top/escape/through-link", Type::File, "x", ""},
        {"top/up", Type::Symlink, "", "../outside"},
        {"top/up/through-relative-link", Type::File, "x", ""},
        {"top/victim-link", Type::Symlink, "", (outside / "victim").string()},
        {"top/victim-link", Type::File, "overwritten?", ""},
        {"top/hard-abs", Type::Hardlink, "", (outside / "victim").string()},
        {"top/hard-up", Type::Hardlink, "pwned", "top/../../outside/victim"},
        {"top/hard-via-link", Type::Hardlink, "pwned", "top/escape/victim"},
        {"top/ok", Type::File, "fine", ""},
        {"top/ok-hard", Type::Hardlink, "", "top/ok"},
    });
    auto result = extract_package(package, target);
    ASSERT_TRUE(result) << result.error().text;

    std::vector<std::string> outside_names;
    for (const auto& entry : fs::directory_iterator(outside))
        outside_names.push_back(entry.path().filename().string());
    EXPECT_EQ(outside_names, std::vector<std::string>{"victim"});
    EXPECT_EQ(testing::read_text(outside / "victim"), "untouched");
    EXPECT_EQ(testing::read_text(target / "ok"), "fine");
    EXPECT_EQ(testing::read_text(target / "ok-hard"), "fine");
    EXPECT_FALSE(fs::exists(target / "hard-abs"));
    EXPECT_FALSE(fs::exists(target / "hard-up"));
    EXPECT_FALSE(fs::exists(root.path() / "dotdot"));
}

}  // namespace
}  // namespace quorvane::update
