// The command line of quorvane-local-service.
#pragma once

#include <span>
#include <string>

#include "services.hpp"

namespace quorvane::local_service {

// What parse_options produces. port starts at 3000 and help stays false unless --help or -h
// appears. service is filled from the remaining options, and its database always holds a path:
// either --db or the default from the environment.
struct Options {
    int port = 3000;
    ServiceConfig service;
    bool help = false;
};

// Text to keep in step with parse_options. The --agent-speed, --agent and --rescan-hours limits,
// and the status 2 for bad options, match the checks there. The defaults it states for
// --rescan-hours, --model-max-tokens, --model-parallel, --app-url and --agent are not set by
// parse_options, so they must match the defaults of ServiceConfig and the model's config. The port
// 0 and default port 3000 lines match Options and parse_port.
inline constexpr const char* k_usage =
    "Usage: quorvane-local-service [--port N] [--db FILE] [--web DIR] [--app-url URL]\n"
    "                              [--agent-speed fast|normal] [--agent simulated|web]\n"
    "                              [--search-url TEMPLATE]... [--feeds FILE]\n"
    "                              [--rescan-hours N] [--allow-private-sources]\n"
    "                              [--settings FILE]\n"
    "                              [--model-url BASE --model NAME [--model-key-file FILE]]\n"
    "                              [--model-max-tokens N] [--model-parallel N]\n"
    "  --port N             port on 127.0.0.1 (default 3000; 0 picks a free one)\n"
    "  --db FILE            SQLite database (default $XDG_DATA_HOME/quorvane-local-service/"
    "service.db)\n"
    "  --web DIR            the client's web build, served at /\n"
    "  --app-url URL        public address of the web build (default http://localhost:3000)\n"
    "  --agent-speed SPEED  fast (runs take well under a second) or normal (about 10 s)\n"
    "  --agent KIND         simulated (default: made-up research, offline) or web (real news)\n"
    "  --search-url TEMPLATE  a news search answering a feed; {query} is replaced by the\n"
    "                       URL-encoded query (repeatable; web agent)\n"
    "  --feeds FILE         an OPML list of followed feeds whose items count when they match\n"
    "  --rescan-hours N     research every Topic again after N hours (default 6; web agent)\n"
    "  --allow-private-sources  let the web agent fetch loopback and private addresses\n"
    "  --settings FILE      settings file (default $XDG_CONFIG_HOME/quorvane-local-service/"
    "settings.ini)\n"
    "  --model-url BASE     an OpenAI-compatible server, e.g. http://localhost:8080/v1\n"
    "  --model NAME         the model, as that server names it\n"
    "  --model-key-file F   the server's key, in a file only its owner can read (else the\n"
    "                       environment variable QUORVANE_MODEL_KEY)\n"
    "  --model-max-tokens N tokens one research run may spend (default 20000)\n"
    "  --model-parallel N   requests to the model at once (default 1)\n"
    "Exit status: 0 after SIGINT or SIGTERM, 2 for bad options, 3 when the port is in use,\n"
    "1 for any other failure.\n";

// The exit status when another program already listens on the port.
inline constexpr int k_exit_port_in_use = 3;

// Parses the arguments after the program name. `env` looks up environment variables.
Result<Options> parse_options(std::span<const std::string> args,
                              const std::function<const char*(const char*)>& env);

// The settings file's options (`--settings FILE`, else the default file when it exists), then
// the command line's, which win.
Result<Options> load_options(std::span<const std::string> args,
                             const std::function<const char*(const char*)>& env);

}  // namespace quorvane::local_service
