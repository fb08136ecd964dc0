// Serves the client's web build at "/" for every path outside "/api".
#include <fstream>
#include <sstream>

#include "http_util.hpp"
#include "services.hpp"
#include "web_files.hpp"

namespace quorvane::local_service {

// Registers a GET handler for the pattern ".*", which matches any target. With no web root
// configured, every request it receives gets a plain-text 404 that names the --web option, and no
// files are served.
void add_web_routes(httplib::Server& server, Services& services) {
    if (!services.config.web_root) {
        server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("No web build configured: start the service with --web DIR.\n",
                            "text/plain; charset=utf-8");
        });
        return;
    }
    // Built once and shared by every copy of the handler. The root is made absolute and canonical
    // here, so each request compares against the same fixed root.
    auto files = std::make_shared<WebFiles>(*services.config.web_root);
    server.Get(".*", [files](const httplib::Request& req, httplib::Response& res) {
        // The raw target is passed with its query and fragment still on it. resolve cuts both off
        // itself.
        const auto file = files->resolve(req.target);
        if (!file) {
            // Passes on resolve's status: 400 for a NUL or a ".." segment, 404 when no candidate
            // path is a regular file below the root.
            res.status = file.error().status;
            res.set_content(file.error().detail + "\n", "text/plain; charset=utf-8");
            return;
        }
        std::ifstream input(file->path, std::ios::binary);
        std::ostringstream content;
        content << input.rdbuf();
        // Checks the file stream, not the buffer. A file that could not be opened or failed
        // mid-read gets 500 instead of a partial body.
        if (!input) {
            res.status = 500;
            res.set_content("Cannot read the file\n", "text/plain; charset=utf-8");
            return;
        }
        // The pages carry their content policy in a meta element, which cannot refuse framing.
        res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
        send_body(res, std::move(content).str(), file->content_type);
    });
}

}  // namespace quorvane::local_service
