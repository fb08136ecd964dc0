#include "navigation_policy.hpp"

#include "glib_helpers.hpp"
#include "identity.hpp"
#include "urls.hpp"

namespace quorvane::shell {
namespace {

// A click that the link interceptor leaves alone on purpose: with Meta or Alt held, or with a
// button other than the primary one. A browser would open a tab or save the link; the program
// has neither, so such a click on a new-window link does nothing.
bool is_modified_click(WebKitNavigationAction* action) {
    constexpr guint k_primary_button = 1;
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    const guint button = webkit_navigation_action_get_mouse_button(action);
    return (modifiers & (GDK_META_MASK | GDK_ALT_MASK)) != 0 || button > k_primary_button;
}

// Whether a navigation to the program's own scheme comes from our page in the main window. A new
// window is asked for by some frame that the navigation action does not name: a sandboxed frame
// allowed popups could hand the program a sign-in link of its choosing. WebKit does not say which
// frame started a navigation of the top frame, so frames are kept out instead: the content
// policy refuses every frame in our pages, and our pages start nothing inside another's frame.
bool is_own_page_navigation(WebKitWebView* view, WebKitPolicyDecisionType type) {
    const char* current = webkit_web_view_get_uri(view);
    return type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && current != nullptr &&
           is_embedded_origin(current);
}

}  // namespace

void install_navigation_policy(WebKitWebView* view,
                               std::function<void(const std::string& uri)> on_own_scheme) {
    glib::connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
        view, "decide-policy",
        [on_own_scheme = std::move(on_own_scheme)](WebKitWebView* web_view,
                                                   WebKitPolicyDecision* decision,
                                                   WebKitPolicyDecisionType type) -> gboolean {
            if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                return FALSE;
            }
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const std::string uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));

            if (uri.starts_with("quorvane:")) {
                webkit_policy_decision_ignore(decision);
                if (is_own_page_navigation(web_view, type)) on_own_scheme(uri);
                return TRUE;
            }
            if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
                is_modified_click(action)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_embedded_origin(uri)) {
                return FALSE;
            }
            // A WebDriver session loads what its test asks for (another origin, to check that
            // the bridge refuses it); the program never enables automation outside tests.
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                webkit_web_view_is_controlled_by_automation(web_view) &&
                webkit_navigation_action_get_navigation_type(action) ==
                    WEBKIT_NAVIGATION_TYPE_OTHER &&
                !webkit_navigation_action_is_user_gesture(action)) {
                return FALSE;
            }
            // The window shows the Client UI and nothing else: a page of another origin would
            // replace the whole program with no way back (a link in a summary or a chat answer,
            // say), and a new window or a mail or phone address cannot be shown at all. Such a
            // navigation goes to the system instead when the link scope allows it.
            webkit_policy_decision_ignore(decision);
            if (in_external_url_scope(uri)) {
                open_external(*normalised_url(uri), [](tl::expected<void, std::string>) {});
            }
            return TRUE;
        });
}

}  // namespace quorvane::shell
