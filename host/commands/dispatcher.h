#pragma once
// One entry point for every host command: name + JSON arguments in, one JSON answer or
// exactly one error text out. The native shell and the bridge server both call it.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace korvel {

using command_reply = std::function<void(result<nlohmann::json>)>;

class dispatcher {
public:
    virtual ~dispatcher() = default;
    // Refuses a missing or malformed argument with its argument error text before the
    // command runs; otherwise runs the command as its own task on the worker pool.
    // `reply` is called exactly once, from a worker thread.
    virtual void invoke(const std::string& command, nlohmann::json args, command_reply reply) = 0;
};

}  // namespace korvel
