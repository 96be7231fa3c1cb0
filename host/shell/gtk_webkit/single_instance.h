#pragma once
// One copy per user: the first copy listens on an owner-only Unix socket in the user's
// runtime folder; a later copy connects, sends its working directory and arguments, and
// exits. No session bus is needed.
#include <functional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "core/result.h"

namespace korvel::shell::gtk {

class single_instance {
public:
    ~single_instance();
    // True when another copy took the request.
    result<bool> hand_over_or_listen(const std::string& app_id, const std::vector<std::string>& args,
                                     std::function<void()> on_second_launch);

private:
    static gboolean on_incoming(GSocketService*, GSocketConnection*, GObject*, gpointer self);

    GSocketService* service_ = nullptr;
    std::function<void()> on_second_launch_;
};

}  // namespace korvel::shell::gtk
