// Compiled once per executable with that executable's QUORVANE_* definitions.
#include "build_settings.hpp"

namespace quorvane::shell {

const BuildSettings k_build_settings{
    .version = QUORVANE_VERSION,
    .service_url = QUORVANE_SERVICE_URL,
    .update_endpoint = QUORVANE_UPDATE_ENDPOINT,
    .update_pubkey = QUORVANE_UPDATE_PUBKEY,
    .update_allow_insecure = QUORVANE_UPDATE_ALLOW_INSECURE != 0,
    .automation = QUORVANE_AUTOMATION != 0,
};

}  // namespace quorvane::shell
