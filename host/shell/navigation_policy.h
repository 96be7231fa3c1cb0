#pragma once
// What the window may load, decided before a request leaves: the app's own documents stay,
// the chat frame's origin may fill a frame, a user's click on an outside link goes to the
// system's handler, and nothing else loads or is saved to disk.
#include <string>
#include <string_view>

namespace korvel::shell {

struct navigation_rules {
    std::string app_origin;     // scheme://host[:port] of the page
    std::string frame_origin;   // the chat frame's origin; empty when there is none
    std::string widget_origin;  // the chat widget's origin, for frames inside the chat frame; may be empty
};

enum class navigation_verdict { load, open_externally, refuse };

struct navigation_decision {
    navigation_verdict verdict = navigation_verdict::refuse;
    std::string address;  // what the system's handler gets, for open_externally
};

struct navigation_request {
    std::string_view uri;
    bool new_window = false;    // a link or script asked for another window
    bool user_gesture = false;  // the engine saw a real user action behind it
};

// The engine does not say which frame navigates, so the frame origin is admitted here and
// decide_response keeps it out of the window itself.
navigation_decision decide_navigation(const navigation_request& request, const navigation_rules& rules);

struct response_facts {
    std::string_view uri;
    bool main_frame = false;  // the window's own document
    bool displayable = true;  // the engine can show this media type
    std::string_view content_disposition;
};

// False when the answer must not be shown (a foreign document in the window, an app document
// in a frame) or would be saved as a download (a type the engine cannot show, or an attachment).
bool response_allowed(const response_facts& response, const navigation_rules& rules);

}  // namespace korvel::shell
