/*
 * Builds the development sign-in page and its refusal page as HTML strings. The sign-in page
 * echoes the incoming request's form fields as hidden inputs in a form that posts to
 * /oauth/authorize, with one button naming the user. Both pages share a wrapper with an inline
 * stylesheet, and every value they insert is escaped.
 */
#include "sign_in_page.hpp"

#include "http_util.hpp"

namespace quorvane::local_service {
namespace {

constexpr const char* k_style = R"(<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;
background:#f3f4f6;font-family:Inter,system-ui,sans-serif;color:#101828}
main{background:#fff;border-radius:16px;box-shadow:0 10px 30px rgba(0,0,0,.08);padding:32px;
width:min(360px,90vw);text-align:center}
h1{font-size:20px;margin:0 0 8px}p{color:#4a5565;font-size:14px;margin:0 0 24px}
button{width:100%;padding:12px;border:0;border-radius:999px;background:#155dfc;color:#fff;
font-size:15px;font-weight:600;cursor:pointer}button:hover{background:#1447e6}
small{display:block;margin-top:16px;color:#99a1af;word-break:break-all}
</style>)";

// Only the title is escaped here; body is inserted as given, so each caller escapes whatever it
// puts into it.
std::string page(const std::string& title, const std::string& body) {
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>" +
           html_escape(title) + "</title>" + k_style + "</head><body><main>" + body +
           "</main></body></html>";
}

}  // namespace

std::string sign_in_page(const FormFields& fields, const std::string& user_name) {
    std::string hidden;
    std::string redirect;
    for (const auto& [name, value] : fields) {
        // redirect_uri is kept for the footer line and is still posted back as a hidden field.
        if (name == "redirect_uri") redirect = value;
        // An empty login_hint or code_challenge* field is dropped rather than posted back empty;
        // any other empty field is kept.
        if (value.empty() && (name == "login_hint" || name.starts_with("code_challenge"))) continue;
        hidden += "<input type=\"hidden\" name=\"" + html_escape(name) + "\" value=\"" +
                  html_escape(value) + "\">";
    }
    return page("Sign in - Quorvane",
                "<h1>Sign in to Quorvane</h1><p>Development sign-in of the local service.</p>"
                "<form method=\"post\" action=\"/oauth/authorize\">" +
                    hidden + "<button type=\"submit\">Continue as " + html_escape(user_name) +
                    "</button></form><small>Returns to " + html_escape(redirect) + "</small>");
}

std::string error_page(const std::string& reason) {
    return page("Sign-in error - Quorvane",
                "<h1>Sign-in request refused</h1><p>" + html_escape(reason) + "</p>");
}

}  // namespace quorvane::local_service
