// The database layout, created on first open and checked on every start.
#pragma once

#include "sqlite.hpp"

namespace quorvane::local_service {

// Creates the tables of a fresh database and clears state that only lives during a run of
// the process (searches in progress, activity logs of runs that a stop interrupted).
void prepare_schema(Database& db);

}  // namespace quorvane::local_service
