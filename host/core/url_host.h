#pragma once
// URL Standard, hosts: the host parser with its IPv4, IPv6 and opaque-host parsers, and the
// host serializer. Hosts are kept in their serialized form.
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvel::url::detail {

// URL Standard, host parser. `is_opaque` is true for non-special URLs. Returns the
// serialized host ("[...]" for IPv6, dotted decimal for IPv4).
result<std::string> parse_host(std::u32string_view input, bool is_opaque);

// URL Standard, ends in a number checker.
bool ends_in_a_number(std::string_view domain);

}  // namespace korvel::url::detail
