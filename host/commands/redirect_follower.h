#pragma once
// One redirect follower for the commands that fetch from the service: every hop goes
// through the session (cookies sent and stored), and a 3xx answer is followed only to a
// target the service's request rules allow, at most `limit` times.
#include <functional>
#include <string>

#include "commands/backend_session.h"
#include "commands/dispatcher.h"
#include "core/url.h"

namespace korvel {

struct redirect_rules {
    std::string what;  // "Backend" or "Asset": the first word of every error text
    int limit = 5;     // redirects followed at most
    // A 3xx answer without a location, or with one the rules do not follow: handed to
    // `finish` as the answer (true), or the call fails saying why (false).
    bool answer_unfollowed = true;
};

struct redirect_hop {
    const url::url& first;    // where the call started
    const url::url& current;  // this hop's address
    long redirected_by = 0;   // status of the redirect that led here; 0 on the first hop
};

// Builds each hop's request (its URL is set by the follower).
using hop_builder = std::function<http_request(const redirect_hop&)>;
// The answer that ended the chain and the address it came from; its result is the reply.
using hop_finisher = std::function<result<nlohmann::json>(http_response&, const std::string& final_url)>;

// Answers through `reply`, once; every step after a network wait runs through `post`.
void follow_redirects(const backend_session& session, url::url start, redirect_rules rules, hop_builder build,
                      hop_finisher finish, const backend_session::executor& post, command_reply reply);

}  // namespace korvel
