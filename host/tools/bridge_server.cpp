// Development and test tool: serves the command dispatcher on 127.0.0.1 so the page can
// run in an ordinary browser against the real host code. Not part of the product binary.
//
//   bridge_server --token TOKEN [--port N] [--data-dir DIR] [--settings FILE]
//                 [--dialog-answer PATH]
//
// POST /invoke {"cmd": NAME, "args": {...}} with "Authorization: Bearer TOKEN" answers
// {"ok": true, "value": ...} or {"ok": false, "error": TEXT}. Prints "listening PORT".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/command_dispatcher.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/data_dir.h"
#include "platform/private_file.h"

namespace {

using nlohmann::json;

constexpr std::size_t max_head = 64 * 1024;
constexpr std::size_t max_body = 16 * 1024 * 1024;

struct options {
    int port = 0;
    std::string token;
    std::optional<std::string> data_dir;
    std::optional<std::string> settings_file;
    std::optional<std::string> dialog_answer;
};

struct http_message {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

struct server_state {
    std::string token;
    std::optional<std::string> dialog_answer;
    std::shared_ptr<korvel::chosen_files> chosen;
    std::unique_ptr<korvel::dispatcher> dispatch;
};

// Header lines end with CR LF; names and values lose the blanks around them.
std::string trim(std::string_view text) { return std::string(korvel::text::trim(text, " \t\r")); }

// A page served from another loopback port may call the server; other origins get no CORS grant.
bool is_loopback_origin(const std::string& origin) {
    for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:", "http://127.0.0.1", "http://localhost"}) {
        if (origin.rfind(prefix, 0) != 0) continue;
        std::string_view rest(origin);
        rest.remove_prefix(prefix.size());
        if (rest.empty()) return true;
        if (prefix.back() != ':') continue;
        bool digits = rest.size() <= 5;
        for (char c : rest) digits = digits && c >= '0' && c <= '9';
        if (digits) return true;
    }
    return false;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads one request; false when the peer closed or sent something unusable.
bool read_request(int fd, std::string& buffer, http_message& message) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > max_head) return false;
        char chunk[8192];
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    std::size_t sp1 = request_line.find(' ');
    std::size_t sp2 = request_line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    message = {};
    message.method = request_line.substr(0, sp1);
    message.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        std::size_t next = head.find("\r\n", pos);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(pos, next - pos);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos)
            message.headers[korvel::text::ascii_lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        pos = next + 2;
    }
    if (message.headers.count("transfer-encoding")) return false;  // only Content-Length bodies
    std::size_t length = 0;
    if (auto it = message.headers.find("content-length"); it != message.headers.end()) {
        try {
            length = std::stoul(it->second);
        } catch (...) {
            return false;
        }
    }
    if (length > max_body) return false;
    while (buffer.size() < length) {
        char chunk[65536];
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    message.body = buffer.substr(0, length);
    buffer.erase(0, length);
    return true;
}

std::string response_text(int status, const char* reason, const std::string& body, const http_message& request,
                          bool keep_alive) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    auto origin = request.headers.find("origin");
    if (origin != request.headers.end() && is_loopback_origin(origin->second)) {
        out += "Access-Control-Allow-Origin: " + origin->second + "\r\n";
        out += "Access-Control-Allow-Methods: POST, OPTIONS\r\n";
        out += "Access-Control-Allow-Headers: authorization, content-type\r\n";
        out += "Access-Control-Max-Age: 600\r\n";
        out += "Vary: Origin\r\n";
    }
    if (!body.empty()) out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out + body;
}

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

json answer_invoke(server_state& state, const http_message& request) {
    json call = json::parse(request.body, nullptr, false);
    if (call.is_discarded() || !call.is_object() || !call.contains("cmd") || !call["cmd"].is_string())
        return {{"ok", false}, {"error", "invoke body must be {\"cmd\": NAME, \"args\": {...}}"}};
    std::string command = call["cmd"];
    json args = call.contains("args") ? call["args"] : json::object();
    if (command == "plugin:dialog|open") {
        // The test's stand-in for the native file dialog: its answer becomes a chosen file.
        if (!state.dialog_answer) return {{"ok", true}, {"value", nullptr}};
        state.chosen->record(*state.dialog_answer);
        return {{"ok", true}, {"value", *state.dialog_answer}};
    }
    std::promise<korvel::result<json>> reply;
    auto future = reply.get_future();
    state.dispatch->invoke(command, std::move(args),
                           [&reply](korvel::result<json> r) { reply.set_value(std::move(r)); });
    auto result = future.get();
    if (!result) return {{"ok", false}, {"error", result.error_text()}};
    return {{"ok", true}, {"value", std::move(*result)}};
}

void serve_connection(server_state& state, int fd) {
    std::string buffer;
    http_message request;
    while (read_request(fd, buffer, request)) {
        bool keep_alive = korvel::text::ascii_lower(request.headers["connection"]) != "close";
        std::string path = request.target.substr(0, request.target.find('?'));
        std::string reply;
        if (request.method == "OPTIONS") {
            reply = response_text(204, "No Content", "", request, keep_alive);
        } else if (path != "/invoke") {
            reply = response_text(404, "Not Found", dump({{"ok", false}, {"error", "not found"}}), request, keep_alive);
        } else if (request.method != "POST") {
            reply = response_text(405, "Method Not Allowed", dump({{"ok", false}, {"error", "use POST"}}), request,
                                  keep_alive);
        } else if (!korvel::text::constant_time_equals(request.headers["authorization"], "Bearer " + state.token)) {
            reply = response_text(401, "Unauthorized", dump({{"ok", false}, {"error", "unauthorized"}}), request,
                                  keep_alive);
        } else {
            reply = response_text(200, "OK", dump(answer_invoke(state, request)), request, keep_alive);
        }
        if (!send_all(fd, reply) || !keep_alive) break;
    }
    ::close(fd);
}

std::optional<options> parse_options(int argc, char** argv) {
    options parsed;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        std::string value = argv[++i];
        if (name == "--port") {
            try {
                parsed.port = std::stoi(value);
            } catch (...) {
                return std::nullopt;
            }
            if (parsed.port < 0 || parsed.port > 65535) return std::nullopt;
        } else if (name == "--token") {
            parsed.token = value;
        } else if (name == "--data-dir") {
            parsed.data_dir = value;
        } else if (name == "--settings") {
            parsed.settings_file = value;
        } else if (name == "--dialog-answer") {
            parsed.dialog_answer = value;
        } else {
            return std::nullopt;
        }
    }
    if (parsed.token.empty()) return std::nullopt;
    return parsed;
}

}  // namespace

int main(int argc, char** argv) {
    auto opts = parse_options(argc, argv);
    if (!opts) {
        std::cerr << "usage: bridge_server --token TOKEN [--port N] [--data-dir DIR] [--settings FILE] "
                     "[--dialog-answer PATH]\n";
        return 2;
    }
    korvel::service_settings settings = korvel::build_settings();
    if (opts->settings_file) {
        auto loaded = korvel::load_settings_file(*opts->settings_file);
        if (!loaded) {
            std::cerr << "bridge_server: " << loaded.error_text() << "\n";
            return 1;
        }
        settings = std::move(*loaded);
    }
    std::filesystem::path data_dir;
    if (opts->data_dir) {
        data_dir = *opts->data_dir;
    } else {
        auto resolved = korvel::platform::app_data_dir();
        if (!resolved) {
            std::cerr << "bridge_server: " << resolved.error_text() << "\n";
            return 1;
        }
        data_dir = *resolved;
    }
    // Narrowed as the program narrows its own; one left open to others keeps the session in memory.
    if (auto made = korvel::platform::make_private_directory(data_dir); !made)
        std::cerr << "bridge_server: " << made.error_text() << "\n";
    auto session = korvel::create_backend_session(settings, data_dir);
    if (!session) {
        std::cerr << "bridge_server: " << session.error_text() << "\n";
        return 1;
    }
    server_state state;
    state.token = opts->token;
    state.dialog_answer = opts->dialog_answer;
    state.chosen = std::make_shared<korvel::chosen_files>();
    state.dispatch = korvel::make_command_dispatcher(*session, state.chosen);

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(opts->port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        std::cerr << "bridge_server: cannot listen on 127.0.0.1:" << opts->port << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("listening on %d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    for (;;) {
        int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) {
            if (errno == EINTR) continue;
            break;
        }
        std::thread([&state, fd] { serve_connection(state, fd); }).detach();
    }
    ::close(listener);
    return 0;
}
