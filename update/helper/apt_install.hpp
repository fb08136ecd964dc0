// The helper's .deb road: a verified package installed with the package manager.
#pragma once

#include <quorvane/update/signature.hpp>
#include <quorvane/update/update_error.hpp>
#include <quorvane/update/version.hpp>
#include <tl/expected.hpp>

namespace quorvane::update {

// Reads the package once from `from` into a folder only root can enter, checks that copy with
// `verifier`, and requires the .deb of exactly the offered version, newer than what runs and than
// what dpkg lists; then apt installs it, bringing in dependencies that changed.
tl::expected<void, UpdateError> apt_install(int from, PackageVerifier& verifier,
                                            const Version& offered, const Version& running);

}  // namespace quorvane::update
