/*
 * Tests install_package, remove_update_leftovers and extract_package on real folders in a
 * temporary directory. The Install fixture lays out an install tree of 0.0.32 at <tmp>/app and
 * builds a 1.0.0 package in memory. Each test compares snapshots of the folder before and after
 * and checks that no working folder or backup stays beside it. Hooks in InstallOptions (exchange,
 * rename, at_step) inject failures at chosen points, and forked children are killed at each step
 * to see what a crash leaves. Privileged forces the first step to fail with a permission error, so
 * the installation goes through the helper program, started via env.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <quorvane/update/install.hpp>
#include <quorvane/update/install_tree.hpp>
#include <random>
#include <set>

#include "extract.hpp"
#include "fake_app.hpp"
#include "support.hpp"

namespace quorvane::update {
namespace {

namespace fs = std::filesystem;
using testing::TarEntry;
using Type = TarEntry::Type;

// Dereferences the parse result unchecked, so only valid version text may be passed.
Version v(const char* text) { return *Version::parse(text); }

std::string marker(const char* version) { return install_marker_text(v(version)); }

InstallOptions offering(const char* version, const char* running) {
    InstallOptions options;
    options.version = v(version);
    options.running_version = v(running);
    return options;
}

// A package of an install tree at `version` holding "new program".
testing::Bytes tree_package(const char* version, std::vector<TarEntry> extra = {}) {
    // The top folder is "Renamed" while the tree is "app", so the installed folder keeps its own
    // name and takes only the contents.
    std::vector<TarEntry> entries{
        {"Renamed", Type::Dir, "", "", 0755},
        {"Renamed/quorvane", Type::File, "new program", "", 0755},
        {"Renamed/quorvane-install-tree", Type::File, marker(version), "", 0644},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    return testing::make_tar_gz(entries);
}

// Every path under `dir` with its content (files), target (links) or nothing (folders).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Maps each relative path to a value: a file's text, "-> target" for a link, "/" for a folder.
    // For example, the fresh fixture gives {"quorvane": "old program", "quorvane-install-tree":
    // <marker of 0.0.32>}.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        auto name = fs::relative(entry.path(), dir).string();
        // Checked first because is_regular_file follows a link to its target and would read that
        // file instead.
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else
            files[name] = entry.is_regular_file() ? testing::read_text(entry.path()) : "/";
    }
    return files;
}

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    // Keeps the permission bits together with setuid, setgid and sticky; 04777 stays 04777, so a
    // kept setuid bit shows in the comparison.
    return st.st_mode & 07777;
}

// An install tree of 0.0.32 at <tmp>/app, and the options for installing 1.0.0 over it.
class Install : public ::testing::Test {
protected:
    testing::TempDir root;
    fs::path app_dir = root.path() / "app";
    testing::FakeApp app;
    testing::Bytes package = tree_package("1.0.0");
    InstallOptions options = offering("1.0.0", "0.0.32");
    std::map<std::string, std::string> old_tree;

    void SetUp() override {
        fs::create_directories(app_dir);
        testing::write_text(app_dir / "quorvane", "old program");
        testing::write_text(app_dir / "quorvane-install-tree", marker("0.0.32"));
        old_tree = snapshot(app_dir);
    }
    tl::expected<void, UpdateError> install() {
        // Privileged tests sign with the helper's key on every call; others leave
        // options.signature as the test set it.
        if (sign_for_helper) options.signature = helper_key().sign(package);
        // Holds the package bytes behind a file descriptor, the form install_package reads.
        testing::PackageFd file(package);
        return install_package(file.fd(), app_dir, options, &app);
    }
    // The key built into the test helper.
    static const testing::MinisignKey& helper_key() {
        // Loaded once, on first use, from the path the build supplies.
        static const testing::MinisignKey key{fs::path(QUORVANE_INSTALL_HELPER_KEY)};
        return key;
    }
    bool sign_for_helper = false;
    // Compares with the snapshot from SetUp, or with the one a test refreshed after changing the
    // marker.
    bool has_old_tree() const { return snapshot(app_dir) == old_tree; }
    bool has_new_tree(const char* version = "1.0.0") const {
        return snapshot(app_dir) ==
               std::map<std::string, std::string>{{"quorvane", "new program"},
                                                  {"quorvane-install-tree", marker(version)}};
    }
    // Anything but the tree in the folder that holds it: working folders, backups.
    std::vector<std::string> strays() const {
        // Lists the siblings of app_dir, where working folders and backups would be left.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(app_dir.parent_path()))
            if (entry.path() != app_dir) names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(Install, ReplacesTheTreeWithTheModesOfAPackage) {
    // Whatever the archive says, the installed tree is nobody else's to change.
    package = tree_package("1.0.0", {
                                        {"Renamed/lib", Type::Dir, "", "", 02777},
                                        {"Renamed/lib/tool", Type::File, "t", "", 04777},
                                        {"Renamed/lib/data", Type::File, "d", "", 0666},
                                        {"Renamed/lib/secret", Type::File, "s", "", 0600},
                                        {"Renamed/current", Type::Symlink, "", "quorvane"},
                                    });
    // The archive asks for setgid, setuid, world-writable and private modes and adds a link.
    auto result = install();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(testing::read_text(app_dir / "quorvane"), "new program");
    EXPECT_EQ(fs::read_symlink(app_dir / "current"), "quorvane");
    // The expected modes are 0755 for folders and for files with any execute bit, and 0644 for the
    // rest. So 04777 becomes 0755, and both 0666 and 0600 become 0644.
    EXPECT_EQ(mode_of(app_dir), 0755u);
    EXPECT_EQ(mode_of(app_dir / "quorvane"), 0755u);
    EXPECT_EQ(mode_of(app_dir / "lib"), 0755u);
    EXPECT_EQ(mode_of(app_dir / "lib/tool"), 0755u);
    EXPECT_EQ(mode_of(app_dir / "lib/data"), 0644u);
    EXPECT_EQ(mode_of(app_dir / "lib/secret"), 0644u);
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

TEST_F(Install, TopFolderOfTheArchiveDoesNotSetTheTreeMode) {
    package = testing::make_tar_gz({
        {"Renamed", Type::Dir, "", "", 0777},
        {"Renamed/quorvane", Type::File, "new program", "", 0755},
        {"Renamed/quorvane-install-tree", Type::File, marker("1.0.0"), "", 0666},
    });
    // The archive's top folder asks for 0777 and the marker for 0666; neither reaches the
    // installed tree.
    ASSERT_TRUE(install());
    EXPECT_EQ(mode_of(app_dir), 0755u);
    EXPECT_EQ(mode_of(app_dir / "quorvane-install-tree"), 0644u);
}

// A program run from a build folder or a shared bin folder must not take its neighbours along.
TEST_F(Install, RefusesAFolderThatIsNotAnInstallTree) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"no marker", [&] { fs::remove(app_dir / "quorvane-install-tree"); }},
        {"another program's marker",
         [&] {
             testing::write_text(app_dir / "quorvane-install-tree",
                                 "program=other\nversion=1.0.0\n");
         }},
        {"marker without a version",
         [&] { testing::write_text(app_dir / "quorvane-install-tree", "program=quorvane\n"); }},
        {"marker that is a link",
         [&] {
             testing::write_text(root.path() / "elsewhere", marker("0.0.32"));
             fs::remove(app_dir / "quorvane-install-tree");
             fs::create_symlink(root.path() / "elsewhere", app_dir / "quorvane-install-tree");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh tree that holds an extra file not from any package, and
        // removes the link target an earlier case left.
        fs::remove_all(app_dir);
        fs::remove(root.path() / "elsewhere");
        fs::create_directories(app_dir);
        testing::write_text(app_dir / "quorvane", "old program");
        testing::write_text(app_dir / "someone-elses-file", "keep me");
        testing::write_text(app_dir / "quorvane-install-tree", marker("0.0.32"));
        c.arrange();
        auto before = snapshot(app_dir);
        auto result = install();
        ASSERT_FALSE(result);
        // The refusal text is fixed around a reason that varies by case, so only its start and end
        // are checked.
        EXPECT_TRUE(result.error().text.starts_with(
            "the folder " + app_dir.string() +
            " is not a Quorvane install tree (no valid quorvane-install-tree file"))
            << result.error().text;
        EXPECT_TRUE(result.error().text.ends_with("); refusing to replace it"))
            << result.error().text;
        // The extra file survives because the whole folder is left as it was.
        EXPECT_EQ(snapshot(app_dir), before);
        // Only the link target the fourth case made may stand beside the tree.
        for (const auto& name : strays()) EXPECT_EQ(name, "elsewhere");
    }
}

// A correctly signed older package behind a newer manifest must not install.
TEST_F(Install, InstallsOnlyTheOfferedNewerVersion) {
    struct Case {
        const char* name;
        testing::Bytes package;
        const char* offered;
        const char* installed;
        std::string error;
    } cases[] = {
        {"older package behind a newer offer", tree_package("0.0.30"), "0.0.99", "0.0.32",
         "the package holds version 0.0.30, not the offered version 0.0.99"},
        {"offer no newer than what runs", tree_package("0.0.32"), "0.0.32", "0.0.32",
         "the package's version 0.0.32 is not newer than 0.0.32"},
        {"installed tree already newer", tree_package("1.0.0"), "1.0.0", "2.0.0",
         "the package's version 1.0.0 is not newer than 2.0.0"},
        {"package without a marker",
         testing::make_tar_gz(
             {{"t", Type::Dir, "", "", 0755}, {"t/quorvane", Type::File, "new program", "", 0755}}),
         "1.0.0", "0.0.32", "the package is not a Quorvane install tree ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker sets the installed version for each case; the third case expects its 2.0.0 in
        // the error although running_version stays 0.0.32.
        testing::write_text(app_dir / "quorvane-install-tree", marker(c.installed));
        // The marker just changed, so the baseline is taken again.
        old_tree = snapshot(app_dir);
        package = c.package;
        options.version = v(c.offered);
        auto result = install();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().text.starts_with(c.error)) << result.error().text;
        EXPECT_TRUE(has_old_tree());
        EXPECT_EQ(strays(), std::vector<std::string>{});
    }
}

TEST_F(Install, BrokenOrOversizedPackagesChangeNothing) {
    // Half of a valid gzip stream, cut off mid-data.
    testing::Bytes truncated(package.begin(),
                             package.begin() + static_cast<long>(package.size() / 2));
    std::vector<TarEntry> many{{"t", Type::Dir, "", "", 0755}};
    // One folder and 20 files make 21 entries, over the limit of 10 set below.
    for (int i = 0; i < 20; ++i) many.push_back({"t/f" + std::to_string(i), Type::File, "x", ""});
    struct Case {
        const char* name;
        testing::Bytes package;
        std::string error;
    } cases[] = {
        {"not gzip", testing::to_bytes("definitely not gzip"), ""},
        {"empty", {}, ""},
        {"truncated", truncated, ""},
        // 64 MiB of zeros, a few dozen KiB packed.
        {"gzip bomb",
         tree_package("1.0.0", {{"Renamed/zeros", Type::File, std::string(64 << 20, '\0'), ""}}),
         "the package unpacks to more than 8388608 bytes"},
        {"too many entries", testing::make_tar_gz(many), "the package holds more than 10 entries"},
    };
    // 8 << 20 is 8388608 bytes, the number the bomb's error names.
    options.limits = {.max_unpacked_bytes = 8 << 20, .max_entries = 10};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        package = c.package;
        auto result = install();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, UpdateError::Kind::Io);
        // starts_with("") is always true, so cases with empty text check only the kind and the
        // unchanged tree.
        EXPECT_TRUE(result.error().text.starts_with(c.error)) << result.error().text;
        EXPECT_TRUE(has_old_tree());
        EXPECT_EQ(strays(), std::vector<std::string>{});
    }
}

// Whatever the build's limit, a small package may not unpack to much more than its own size.
TEST_F(Install, SmallPackageUnpacksToAMultipleOfItsSizeAtMost) {
    // 64 MiB of zeros, a few dozen KiB packed.
    package =
        tree_package("1.0.0", {{"Renamed/zeros", Type::File, std::string(64 << 20, '\0'), ""}});
    // No limits are set here, so the defaults apply; the error names 16777216 bytes (16 MiB), well
    // under the 64 MiB the archive holds.
    auto result = install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "the package unpacks to more than 16777216 bytes");
    EXPECT_TRUE(has_old_tree());
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// Two updates of one tree at once: the second stops before it changes anything, with a reason
// the user understands.
TEST_F(Install, SecondUpdateOfATreeFailsAtOnce) {
    // flock locks belong to an open file description, so the installer's own open of the folder
    // conflicts with this one even within this process.
    int held = ::open(app_dir.c_str(), O_RDONLY | O_DIRECTORY);
    // LOCK_NB makes sure the test itself holds the lock and does not wait for it.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    auto result = install();
    ::close(held);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Another update of Quorvane is running.");
    EXPECT_TRUE(has_old_tree());
    EXPECT_EQ(strays(), std::vector<std::string>{});
    // With the lock released, the same package installs normally.
    ASSERT_TRUE(install());
    EXPECT_TRUE(has_new_tree());
}

// A kill while the old tree was being removed leaves it beside the new one; the next start
// removes it, unless an installation is working on the tree right then.
TEST_F(Install, LeftoversAreRemovedAtTheNextStart) {
    // The leftover's name is built from the tree's folder name "app". The one for "other" belongs
    // to another tree and must survive every case.
    const fs::path leftover = app_dir.parent_path() / ".app.update-Ab12Cd";
    const fs::path unrelated = app_dir.parent_path() / ".other.update-Ab12Cd";
    struct Case {
        const char* name;
        bool locked;
        bool marked;
        bool removed;
    } cases[] = {
        {"idle tree", false, true, true},
        {"installation running", true, true, false},
        {"folder that is not an install tree", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(leftover / "old");
        fs::create_directories(unrelated);
        testing::write_text(leftover / "old" / "quorvane", "old program");
        // Without a marker the folder is not an install tree, so its leftover is kept.
        if (!c.marked) fs::remove(app_dir / "quorvane-install-tree");
        // Opened in every case but locked only in the running-installation case, so the descriptor
        // itself changes nothing.
        int held = ::open(app_dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (c.locked) {
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        remove_update_leftovers(app_dir);
        ::close(held);
        EXPECT_EQ(fs::exists(leftover), !c.removed);
        EXPECT_TRUE(fs::exists(unrelated));
        // Restores the marker the third case removed, so the cases stay independent.
        testing::write_text(app_dir / "quorvane-install-tree", marker("0.0.32"));
    }
}

// Root may mount a small tmpfs; elsewhere the full disk cannot be staged for real.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : m_at(at) {
        fs::create_directories(at);
        // Needs the right to mount; when the mount fails, the test using this skips.
        m_mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk() {
        // A detached unmount succeeds even if something still has files open on the tmpfs.
        if (m_mounted) ::umount2(m_at.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    fs::path m_at;
    bool m_mounted = false;
};

TEST_F(Install, FullDiskDuringUnpackingKeepsTheOldTree) {
    SmallDisk disk(root.path() / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    fs::remove_all(app_dir);
    // Moves the tree onto the 1 MiB tmpfs and runs SetUp again to lay it out there and take a new
    // baseline.
    app_dir = root.path() / "disk" / "app";
    SetUp();
    // Random bytes do not compress: a 2 MiB program cannot fit a 1 MiB disk.
    std::string big(2 << 20, '\0');
    std::mt19937 random(14);
    // Random bytes do not compress, so unpacking has to write about 2 MiB and runs out of space.
    for (auto& byte : big) byte = static_cast<char>(random());
    package = tree_package("1.0.0", {{"Renamed/big", Type::File, big, ""}});
    auto result = install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::Io);
    EXPECT_TRUE(has_old_tree());
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// The working folder lives beside the tree, so a tree on another file system than the system's
// temporary folder installs all the same.
TEST_F(Install, InstallsOnAnotherFileSystemThanTheTemporaryFolder) {
    struct stat tmp {
    }, shm{};
    // The test skips unless both paths exist and lie on different devices.
    if (::stat(fs::temp_directory_path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        tmp.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    char pattern[] = "/dev/shm/quorvane-xdev-XXXXXX";
    // mkdtemp replaces the XXXXXX in the array itself, so pattern then holds the created path.
    ASSERT_TRUE(::mkdtemp(pattern));
    fs::path other = pattern;
    fs::remove_all(app_dir);
    fs::create_directories(other / "app");
    testing::write_text(other / "app" / "quorvane", "old program");
    testing::write_text(other / "app" / "quorvane-install-tree", marker("0.0.32"));
    app_dir = other / "app";
    auto result = install();
    EXPECT_TRUE(result) << result.error().text;
    EXPECT_TRUE(has_new_tree());
    // strays now looks in the /dev/shm folder, since app_dir's parent moved there.
    EXPECT_EQ(strays(), std::vector<std::string>{});
    // This folder lies outside the fixture's TempDir, so nothing else would remove it.
    fs::remove_all(other);
}

TEST_F(Install, WithoutAtomicExchangeFallsBackToTwoMoves) {
    options.exchange = [](const fs::path&, const fs::path&) {
        // Every exchange call fails with EINVAL, the error that sends the installer to its
        // two-rename path.
        return std::make_error_code(std::errc::invalid_argument);
    };
    auto result = install();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_TRUE(has_new_tree());
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

TEST_F(Install, FailedSecondMovePutsTheOldTreeBack) {
    options.exchange = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::invalid_argument);
    };
    int calls = 0;
    // The first rename goes through and the second fails. The test expects the old tree back with
    // no strays, so a further rename must put it back.
    options.rename = [&](const fs::path& from, const fs::path& to) {
        if (++calls == 2) return std::make_error_code(std::errc::no_space_on_device);
        std::error_code ec;
        fs::rename(from, to, ec);
        return ec;
    };
    auto result = install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_TRUE(has_old_tree());
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

TEST_F(Install, OldTreeThatCannotBePutBackIsKeptAndNamed) {
    options.exchange = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::invalid_argument);
    };
    int calls = 0;
    options.rename = [&](const fs::path& from, const fs::path& to) {
        std::error_code ec;
        if (++calls == 2) {
            // Something took the tree's place meanwhile, so the old tree cannot go back.
            fs::create_directories(to / "intruder");
            return std::make_error_code(std::errc::io_error);
        }
        fs::rename(from, to, ec);
        return ec;
    };
    auto result = install();
    ASSERT_FALSE(result);
    // Everything after this text is taken as the path where the old tree was kept.
    const std::string kept_at = "; the previous version could not be put back and is kept at ";
    auto at = result.error().text.find(kept_at);
    ASSERT_NE(at, std::string::npos) << result.error().text;
    fs::path kept = result.error().text.substr(at + kept_at.size());
    EXPECT_EQ(snapshot(kept), old_tree);
    // The kept tree sits one folder below the tree's parent, inside a working folder beside the
    // tree.
    EXPECT_EQ(kept.parent_path().parent_path(), app_dir.parent_path());
}

// Takes options by value and returns a copy whose at_step fails only the chosen step.
InstallOptions failing_at(InstallOptions options, InstallStep failing, std::errc error) {
    options.at_step = [=](InstallStep step) {
        return step == failing ? std::make_error_code(error) : std::error_code{};
    };
    return options;
}

// Privileged is left out because it is reached only through the helper.
constexpr InstallStep k_unprivileged_steps[] = {InstallStep::WorkingFolder, InstallStep::Unpack,
                                                InstallStep::VersionCheck, InstallStep::Swap,
                                                InstallStep::RemoveOld};

// A failure before the swap leaves the old tree; a failure to remove the old tree after it
// leaves the new one and a leftover, which the next update removes.
TEST_F(Install, FailureAtEachStep) {
    const InstallOptions plain = options;
    for (auto step : k_unprivileged_steps) {
        SCOPED_TRACE(install_step_name(step));
        // SetUp runs again because each round removes app_dir at its end.
        SetUp();
        options = failing_at(plain, step, std::errc::io_error);
        auto result = install();
        // RemoveOld runs after the swap, so its failure still counts as success and leaves the old
        // tree as one leftover.
        if (step == InstallStep::RemoveOld) {
            ASSERT_TRUE(result) << result.error().text;
            EXPECT_TRUE(has_new_tree());
            EXPECT_EQ(strays().size(), 1u);
            options = plain;
            // The tree is now 1.0.0, so the next install must offer a newer version; that install
            // also clears the leftover.
            options.version = v("1.0.1");
            package = tree_package("1.0.1");
            ASSERT_TRUE(install());
            EXPECT_TRUE(has_new_tree("1.0.1"));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text, std::make_error_code(std::errc::io_error).message());
            EXPECT_TRUE(has_old_tree());
        }
        EXPECT_EQ(strays(), std::vector<std::string>{});
        // Clears the tree and resets the package so the next round starts like the first.
        fs::remove_all(app_dir);
        package = tree_package("1.0.0");
    }
}

// Killed at any step, the process leaves a complete tree (the old one before the swap, the new
// one after it); the next update removes what the killed one left beside it.
TEST_F(Install, KilledAtEachStep) {
    const InstallOptions plain = options;
    for (auto step : k_unprivileged_steps) {
        SCOPED_TRACE(install_step_name(step));
        SetUp();
        pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            auto killing = plain;
            killing.at_step = [step](InstallStep at) {
                // SIGKILL cannot be caught, so the child dies at the step with no cleanup of any
                // kind.
                if (at == step) ::kill(::getpid(), SIGKILL);
                return std::error_code{};
            };
            testing::PackageFd file(package);
            install_package(file.fd(), app_dir, killing, nullptr);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        bool swapped = step == InstallStep::RemoveOld;
        EXPECT_TRUE(swapped ? has_new_tree() : has_old_tree());
        // A kill at WorkingFolder happens before anything exists beside the tree; every later step
        // leaves exactly one leftover.
        if (step != InstallStep::WorkingFolder) {
            EXPECT_EQ(strays().size(), 1u);
        }

        options = plain;
        // After the swap the tree is already 1.0.0, so a newer version is needed to install again.
        if (swapped) {
            options.version = v("1.0.1");
            package = tree_package("1.0.1");
        }
        ASSERT_TRUE(install());
        EXPECT_TRUE(has_new_tree(swapped ? "1.0.1" : "1.0.0"));
        EXPECT_EQ(strays(), std::vector<std::string>{});
        fs::remove_all(app_dir);
        package = tree_package("1.0.0");
    }
}

// The folder is not the user's to change: the fixed helper does the installation with
// administrator rights. Tests run it through `env` (and as whoever runs them).
class Privileged : public Install {
protected:
    void SetUp() override {
        Install::SetUp();
        // A permission error at the first step is what makes the installer use the helper.
        options = failing_at(options, InstallStep::WorkingFolder, std::errc::permission_denied);
        // env just runs the helper as the current user, so no prompt or administrator is needed.
        options.elevate = {"env"};
        options.helper = QUORVANE_INSTALL_HELPER;
        sign_for_helper = true;
    }
};

// The helper runs as administrator for whoever asks: it installs nothing that its own public key
// does not vouch for, whatever the caller checked before.
TEST_F(Privileged, HelperRefusesWhatItsKeyDoesNotVouchFor) {
    const testing::MinisignKey other;
    const auto signed_by_helper_key = helper_key().sign(package);
    struct Case {
        const char* name;
        std::string signature;
        std::string error;
    } cases[] = {
        {"unsigned", "", "Invalid encoding in minisign data"},
        {"signed with another key", other.sign(package),
         "The signature was created with a different key than the one provided"},
        {"signature of another package", helper_key().sign(tree_package("1.0.1")),
         "The signature verification failed"},
    };
    // From here the test sets each signature itself instead of signing for the helper.
    sign_for_helper = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.signature = c.signature;
        auto result = install();
        ASSERT_FALSE(result);
        // The empty signature gets the minisign decoding error, showing the helper checks it and
        // not the caller.
        EXPECT_EQ(result.error().text, c.error);
        EXPECT_TRUE(has_old_tree());
        EXPECT_EQ(strays(), std::vector<std::string>{});
    }
    // Signed by the helper's key earlier, this one is accepted and installs.
    options.signature = signed_by_helper_key;
    ASSERT_TRUE(install());
    EXPECT_TRUE(has_new_tree());
}

// Started by anyone, the helper too leaves a tree alone while another installation holds it.
TEST_F(Privileged, HelperTakesTheTreeLockToo) {
    const fs::path file = root.path() / "package.tar.gz", errors = root.path() / "errors";
    testing::write_text(file, std::string(package.begin(), package.end()));
    int held = ::open(app_dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Runs the helper directly: $0 is the helper, $1 the tree, then the offered and running
    // versions, $2 the signature. The package comes on stdin and the error output goes to a file.
    int status = testing::run({"sh", "-c", R"(exec "$0" "$1" 1.0.0 0.0.32 "$2" <"$3" 2>"$4")",
                               QUORVANE_INSTALL_HELPER, app_dir.string(),
                               helper_key().sign(package), file.string(), errors.string()});
    ::close(held);
    // Exit status 1 with the lock message shows the helper refused at once and did not wait.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(testing::read_text(errors), "Another update of Quorvane is running.\n");
    EXPECT_TRUE(has_old_tree());
    fs::remove(file);
    fs::remove(errors);
}

TEST_F(Privileged, HelperInstallsTheSameWay) {
    auto result = install();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_TRUE(has_new_tree());
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

TEST_F(Privileged, PathsAreArgumentsNotCommandText) {
    // The name holds a quote, a $(...) command, double quotes and a semicolon; any shell that read
    // it as command text would create "pwned".
    fs::path odd = root.path() / "it's $(touch pwned) \"q\"; x";
    fs::rename(app_dir, odd);
    app_dir = odd;
    auto result = install();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_TRUE(has_new_tree());
    EXPECT_FALSE(fs::exists(root.path() / "pwned"));
    // Also checks the working directory, where a relative touch would land.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(Privileged, HelperRefusalsReachTheUser) {
    package = tree_package("0.0.30");
    auto result = install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text,
              "the package holds version 0.0.30, not the offered version 1.0.0");
    EXPECT_TRUE(has_old_tree());
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

TEST_F(Privileged, FailureToElevateKeepsTheOldTree) {
    struct Case {
        const char* name;
        std::vector<std::string> elevate;
        bool main_thread;
        bool fail_step;
    } cases[] = {
        {"elevation program missing", {"/nonexistent/pkexec"}, true, false},
        {"prompt cancelled", {"false"}, true, false},
        {"main thread unreachable", {"env"}, false, false},
        {"injected failure", {"env"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With run_on_main_thread refusing, the test expects the same failure as a failed
        // elevation.
        app.main_thread_reachable = c.main_thread;
        options.elevate = c.elevate;
        auto plain_at_step = options.at_step;
        if (c.fail_step)
            options.at_step = [](InstallStep step) {
                if (step == InstallStep::WorkingFolder)
                    return std::make_error_code(std::errc::permission_denied);
                return step == InstallStep::Privileged ? std::make_error_code(std::errc::io_error)
                                                       : std::error_code{};
            };
        auto result = install();
        // Restores the fixture's hook before asserting, so a failing assertion cannot leak this
        // case's hook into the next.
        options.at_step = plain_at_step;
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.fail_step
                                           ? std::make_error_code(std::errc::io_error).message()
                                           : "Failed to move the new app into place");
        EXPECT_TRUE(has_old_tree());
        EXPECT_EQ(strays(), std::vector<std::string>{});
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

    // Covers ".." climbs, an absolute path, writes through absolute and relative links, a file
    // over a link to the victim, and hard links to outside targets. It also has one regular file
    // with a hard link to it.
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
    testing::PackageFd file(package);
    // The limits are derived from the largest package size, so none of them trips here.
    auto result = extract_package(file.fd(), target, extract_limits_for(max_package_bytes()));
    // Escaping entries are skipped rather than failing the extraction.
    ASSERT_TRUE(result) << result.error().text;

    std::vector<std::string> outside_names;
    for (const auto& entry : fs::directory_iterator(outside))
        outside_names.push_back(entry.path().filename().string());
    EXPECT_EQ(outside_names, std::vector<std::string>{"victim"});
    EXPECT_EQ(testing::read_text(outside / "victim"), "untouched");
    EXPECT_EQ(testing::read_text(target / "ok"), "fine");
    // Link targets are named with the archive's top folder, which extraction strips, so "top/ok"
    // becomes target/ok.
    EXPECT_EQ(testing::read_text(target / "ok-hard"), "fine");
    EXPECT_FALSE(fs::exists(target / "hard-abs"));
    EXPECT_FALSE(fs::exists(target / "hard-up"));
    // Guards against a ".." path resolving from the extraction directory's parent.
    EXPECT_FALSE(fs::exists(root.path() / "dotdot"));
}

}  // namespace
}  // namespace quorvane::update
