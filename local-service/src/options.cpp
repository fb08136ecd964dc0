/*
 * Reads the service's options from a settings file and the command line into Options. load_options
 * finds the settings file and merges its name/value list with the command line's, so that
 * command-line options replace the file's. It then hands the merged list to parse_options.
 * parse_options checks each option, fills in the default database, checks how options combine, and
 * loads the model key last. Refusals made here carry exit status 2 and are returned, not thrown.
 */
#include "options.hpp"

#include <charconv>

#include "settings_file.hpp"

namespace quorvane::local_service {
namespace {

// The agent_step that --agent-speed selects: normal or fast.
constexpr auto k_normal_step = std::chrono::milliseconds(420);
constexpr auto k_fast_step = std::chrono::milliseconds(10);

// XDG_DATA_HOME counts only when it is an absolute path. Otherwise HOME gives, for example,
// /home/u/.local/share/quorvane-local-service/service.db. With neither, the file goes under the
// working directory.
std::filesystem::path default_database(const std::function<const char*(const char*)>& env) {
    std::filesystem::path data;
    if (const char* xdg = env("XDG_DATA_HOME"); xdg && *xdg == '/') {
        data = xdg;
    } else if (const char* home = env("HOME"); home && *home) {
        data = std::filesystem::path(home) / ".local" / "share";
    } else {
        data = ".";
    }
    return data / "quorvane-local-service" / "service.db";
}

// from_chars must consume the whole text, so "", " 80", "+80" and "80x" are all refused. A value
// too big for int fails with an error code. 0 is accepted.
Result<int> parse_port(const std::string& text) {
    int port = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        return fail(2, "--port needs a number from 0 to 65535, not \"" + text + "\"");
    }
    return port;
}

// Same whole-text rule as parse_port, with both bounds inclusive: --model-parallel 64 passes and
// 65 is refused.
Result<long> parse_count(const std::string& name, const std::string& text, long lowest,
                         long highest) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        return fail(2, name + " needs a number from " + std::to_string(lowest) + " to " +
                           std::to_string(highest) + ", not \"" + text + "\"");
    }
    return value;
}

// The model's options; the key's file is read once all options are known.
Result<void> parse_model_option(const std::string& name, const std::string& value,
                                model::ModelConfig& model, std::string& key_file) {
    // Every name starting with --model reaches here, so a misspelling such as --model-urls still
    // needs a value before it is refused as unknown.
    if (name == "--model-url") {
        if (!value.starts_with("http://") && !value.starts_with("https://")) {
            return fail(2, "--model-url needs an http or https address");
        }
        model.url = value;
    } else if (name == "--model") {
        if (value.empty()) return fail(2, "--model needs the model's name");
        model.name = value;
    } else if (name == "--model-key-file") {
        key_file = value;
    } else if (name == "--model-max-tokens") {
        auto tokens = parse_count(name, value, 100, 10'000'000);
        if (!tokens) return tl::unexpected(tokens.error());
        model.max_tokens_per_run = *tokens;
    } else if (name == "--model-parallel") {
        auto parallel = parse_count(name, value, 1, 64);
        if (!parallel) return tl::unexpected(parallel.error());
        // The range check above keeps the value within 1..64, so the narrowing cast keeps it
        // unchanged.
        model.parallel = static_cast<int>(*parallel);
    } else {
        return fail(2, "unknown option \"" + name + "\"");
    }
    return {};
}

// The options that take no value. Both read_settings_file and the merge in load_options rely on
// this list to know whether a name is followed by a value.
bool is_flag(const std::string& name) {
    return name == "--help" || name == "-h" || name == "--allow-private-sources";
}
// --search-url is the one option that parse_options collects into a list rather than overwriting.
bool is_list(const std::string& name) { return name == "--search-url"; }

}  // namespace

Result<Options> load_options(std::span<const std::string> args,
                             const std::function<const char*(const char*)>& env) {
    // --settings is handled here and removed from the list parse_options sees. When it is given
    // twice, the last one is used, and each given file must exist.
    std::vector<std::string> given;
    std::filesystem::path settings = default_settings_file(env);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--settings") {
            given.push_back(args[i]);
        } else if (i + 1 < args.size() && !args[i + 1].empty()) {
            settings = args[++i];
            if (!std::filesystem::exists(settings)) {
                return fail(2, "--settings: \"" + settings.string() + "\" does not exist");
            }
        } else {
            return fail(2, "--settings needs a file name");
        }
    }
    auto from_file = read_settings_file(settings, {is_flag, is_list});
    if (!from_file) return tl::unexpected(from_file.error());
    // Whatever the command line sets replaces the file's value, also of options given more
    // than once.
    std::vector<std::string> merged;
    // from_file is a flat list: each name, followed by its value unless it is a flag. When the
    // command line names an option, every file entry for that option is dropped. For example, two
    // --search-url lines in the file and one on the command line leave only the command line's.
    for (std::size_t i = 0; i < from_file->size(); ++i) {
        const auto& name = (*from_file)[i];
        const bool has_value = !is_flag(name);
        if (std::ranges::find(given, name) == given.end()) {
            merged.push_back(name);
            if (has_value) merged.push_back((*from_file)[i + 1]);
        }
        // Steps over the value even when the option was dropped, so the next index is always a
        // name.
        if (has_value) ++i;
    }
    // The file's options come first and the command line's last.
    merged.insert(merged.end(), given.begin(), given.end());
    auto options = parse_options(merged, env);
    // An error that the file's settings make on their own is the file's, and says so.
    if (!options && !from_file->empty()) {
        if (auto alone = parse_options(*from_file, env);
            !alone && alone.error().detail == options.error().detail) {
            return fail(2, settings.string() + ": " + alone.error().detail);
        }
    }
    return options;
}

Result<Options> parse_options(std::span<const std::string> args,
                              const std::function<const char*(const char*)>& env) {
    Options options;
    // Lets the default database path be worked out once, after the loop, only when no --db was
    // given.
    bool database_given = false;
    std::string key_file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& name = args[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--allow-private-sources") {
            options.service.web_agent.fetch.allow_private = true;
            continue;
        }
        if (name.starts_with("--model")) {
            if (i + 1 >= args.size()) return fail(2, name + " needs a value");
            auto parsed = parse_model_option(name, args[++i], options.service.model, key_file);
            if (!parsed) return tl::unexpected(parsed.error());
            continue;
        }
        // Every remaining option takes exactly one value, which is the next argument.
        if (name != "--port" && name != "--db" && name != "--web" && name != "--agent-speed" &&
            name != "--app-url" && name != "--agent" && name != "--search-url" &&
            name != "--feeds" && name != "--rescan-hours") {
            return fail(2, "unknown option \"" + name + "\"");
        }
        if (i + 1 >= args.size()) return fail(2, name + " needs a value");
        const auto& value = args[++i];
        if (name == "--port") {
            auto port = parse_port(value);
            if (!port) return tl::unexpected(port.error());
            options.port = *port;
        } else if (name == "--db") {
            if (value.empty()) return fail(2, "--db needs a file name");
            options.service.database = value;
            database_given = true;
        } else if (name == "--web") {
            if (!std::filesystem::is_directory(value)) {
                return fail(2, "--web: \"" + value + "\" is not a directory");
            }
            options.service.web_root = value;
        } else if (name == "--app-url") {
            if (!value.starts_with("http://") && !value.starts_with("https://")) {
                return fail(2, "--app-url needs an http or https address");
            }
            options.service.app_url =
                value.ends_with('/') ? value.substr(0, value.size() - 1) : value;
        } else if (name == "--agent") {
            if (value != "simulated" && value != "web") {
                return fail(2, "--agent must be simulated or web, not \"" + value + "\"");
            }
            options.service.agent = value == "web" ? AgentKind::web : AgentKind::simulated;
        } else if (name == "--search-url") {
            if (!value.starts_with("http://") && !value.starts_with("https://")) {
                return fail(2, "--search-url needs an http or https address");
            }
            if (value.find("{query}") == std::string::npos) {
                return fail(2, "--search-url needs {query} where the query goes");
            }
            // Each --search-url is appended, so giving it several times keeps every template in
            // order.
            options.service.web_agent.search_urls.push_back(value);
        } else if (name == "--feeds") {
            if (!std::filesystem::is_regular_file(value)) {
                return fail(2, "--feeds: \"" + value + "\" is not a file");
            }
            options.service.web_agent.feeds_file = value;
        } else if (name == "--rescan-hours") {
            double hours = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), hours);
            // !(hours > 0) also refuses NaN. Fractions are allowed, and the upper bound is one
            // year: "1.5" gives 5400 seconds.
            if (error != std::errc() || end != value.data() + value.size() || !(hours > 0) ||
                hours > 24 * 365) {
                return fail(
                    2, "--rescan-hours needs a number of hours above 0, not \"" + value + "\"");
            }
            options.service.web_agent.rescan_every =
                std::chrono::seconds(static_cast<std::int64_t>(hours * 3600));
        } else if (value == "fast" || value == "normal") {
            options.service.agent_step = value == "fast" ? k_fast_step : k_normal_step;
        } else {
            return fail(2, "--agent-speed must be fast or normal, not \"" + value + "\"");
        }
    }
    // Checks that depend on several options run after the loop, so the order of the options does
    // not matter.
    if (!database_given) options.service.database = default_database(env);
    if (options.service.agent == AgentKind::web && options.service.web_agent.search_urls.empty() &&
        !options.service.web_agent.feeds_file) {
        return fail(2, "--agent web needs a --search-url or --feeds to find news in");
    }
    auto& model = options.service.model;
    // A configured model needs its name, and a key file is refused when no model is configured.
    if (model.configured() && model.name.empty()) {
        return fail(2, "--model-url needs --model NAME, the model as the server names it");
    }
    if (!model.configured() && !key_file.empty()) {
        return fail(2, "--model-key-file needs --model-url");
    }
    // Runs even when no key file was given, so load_model_key decides what an empty key_file
    // means.
    auto key = model::load_model_key(key_file, env);
    if (!key) return tl::unexpected(key.error());
    model.key = std::move(*key);
    return options;
}

}  // namespace quorvane::local_service
