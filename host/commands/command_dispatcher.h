#pragma once
// The dispatcher of the five backend commands, built once at start-up by the shell or the
// bridge server.
#include <cstddef>
#include <memory>

#include "commands/backend_session.h"
#include "commands/chosen_files.h"
#include "commands/dispatcher.h"

namespace korvel {

// `workers` 0 means one worker per processor core.
std::unique_ptr<dispatcher> make_command_dispatcher(std::shared_ptr<backend_session> session,
                                                    std::shared_ptr<chosen_files> chosen, std::size_t workers = 0);

}  // namespace korvel
