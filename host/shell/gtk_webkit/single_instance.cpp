/*
 * Decides whether this process is the first copy by trying to talk to a Unix socket in a folder of
 * its own. If the connection and the write succeed, the request has been handed over and the
 * caller is told true; otherwise the process binds the socket itself and returns false. From then
 * on each connection is read asynchronously on the main loop and answered by running the stored
 * callback. The single_instance object has to stay alive while the loop runs, because the handlers
 * hold a plain pointer to it.
 */
#include "gtk_webkit/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

namespace korvel::shell::gtk {

namespace {

// Connects and writes in one blocking step. False covers both a socket nobody listens on and a
// write that broke off; the caller treats them alike.
bool send_request(const std::string& path, const std::string& payload) {
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    GSocketClient* client = g_socket_client_new();
    GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    bool sent = false;
    if (connection) {
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        sent = g_output_stream_write_all(out, payload.data(), payload.size(), nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
    }
    g_object_unref(client);
    g_object_unref(address);
    return sent;
}

// Our own folder in the runtime directory, owner-only, so no other user can reach the socket.
result<std::string> private_folder(const std::string& app_id) {
    gchar* dir = g_build_filename(g_get_user_runtime_dir(), app_id.c_str(), nullptr);
    std::string folder = dir;
    g_free(dir);
    // Also succeeds when the folder is already there, and then leaves its mode as it was, hence
    // the checks of owner and mode below.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return fail("cannot create " + folder);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid()) return fail("not our folder: " + folder);
    // The mode is tightened only when group or others have some access: 0755 & 077 is 055, so it
    // becomes 0700, while 0700 & 077 is 0 and nothing is done.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return fail("cannot protect " + folder);
    return folder;
}

}  // namespace

single_instance::~single_instance() {
    // There is a service only in the copy that listens; one that handed over has nothing to stop.
    if (service_) {
        g_socket_service_stop(service_);
        g_object_unref(service_);
    }
}

result<bool> single_instance::hand_over_or_listen(const std::string& app_id, const std::vector<std::string>& args,
                                                  std::function<void()> on_second_launch) {
    auto folder = private_folder(app_id);
    if (!folder) return std::move(folder).take_error();
    const std::string path = *folder + "/instance";

    gchar* cwd = g_get_current_dir();
    // The line break ends the request. JSON escapes line breaks inside strings, so the payload
    // holds no other.
    const std::string payload = nlohmann::json{{"cwd", cwd}, {"args", args}}.dump() + "\n";
    g_free(cwd);

    // The second round exists for a lost race: when the bind fails, the connection is tried once
    // more before giving up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (send_request(path, payload)) return true;
        // Nobody answers: a socket file left by a copy that crashed is stale.
        g_unlink(path.c_str());
        GSocketAddress* address = g_unix_socket_address_new(path.c_str());
        GSocketService* service = g_socket_service_new();
        GError* err = nullptr;
        // Binding creates the socket file under the current mask, so group and others get no
        // access to it from the first moment.
        const mode_t old_mask = ::umask(077);
        gboolean bound = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err);
        ::umask(old_mask);
        g_object_unref(address);
        if (bound) {
            // The creating reference passes to the member and is released in the destructor. The
            // callback is moved here and not earlier, so a failed first round leaves it intact for
            // the second.
            service_ = service;
            on_second_launch_ = std::move(on_second_launch);
            g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
            g_socket_service_start(service_);
            return false;
        }
        std::string message = err ? err->message : "bind failed";
        g_clear_error(&err);
        g_object_unref(service);
        // Another copy bound it between our connect and our bind: hand over to it.
        if (attempt == 1) return fail("single instance: " + message);
    }
    return fail("single instance: no socket");
}

gboolean single_instance::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    // The request's arguments are not used: a later start only brings the window back.
    auto* buffer = new char[4096];
    // The service drops its reference when this handler returns, but the read finishes later, so
    // the callback releases this one.
    g_object_ref(connection);
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    struct pending {
        single_instance* owner;
        GSocketConnection* connection;
        char* buffer;
    };
    g_input_stream_read_async(
        in, buffer, 4096, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* p = static_cast<pending*>(data);
            // The outcome is ignored on purpose of the rule above: an empty or failed read brings
            // the window back too.
            g_input_stream_read_finish(G_INPUT_STREAM(source), res, nullptr);
            g_io_stream_close(G_IO_STREAM(p->connection), nullptr, nullptr);
            g_object_unref(p->connection);
            delete[] p->buffer;
            if (p->owner->on_second_launch_) p->owner->on_second_launch_();
            delete p;
        },
        new pending{static_cast<single_instance*>(self), connection, buffer});
    return TRUE;
}

}  // namespace korvel::shell::gtk
