// The demo data set that a new user starts with, so that every view has something to show.
#pragma once

#include "clock.hpp"
#include "topics.hpp"

namespace quorvane::local_service {

void seed_demo_data(Database& db, UserId user, UnixSeconds now);

}  // namespace quorvane::local_service
