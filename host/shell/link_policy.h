#pragma once
// Which addresses leave the app for the system's handler, and which stay in its window.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvel::shell {

// The opener hands only these schemes to the system: http, https, mailto, tel.
bool opener_allows(std::string_view url);

// The address handed to the system for `url`, or nothing when the opener refuses it. A
// mailto: address keeps only its subject, body, cc and bcc fields (a mail client may take
// others, such as attach, as orders).
std::optional<std::string> opener_address(std::string_view url);

// Hands `address` (an opener_address answer) to the system's handler through `open`; the
// trace line that says how it went: "opener-open <address>" or "opener-failed <error>".
std::string open_externally(const std::function<result<void>(const std::string&)>& open, const std::string& address);

// True when `url` is on `origin` (scheme://host[:port]) exactly, so the top frame may show it.
bool is_app_url(std::string_view url, std::string_view origin);

}  // namespace korvel::shell
