#include "commands/command_dispatcher.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "commands/backend_request.h"
#include "commands/backend_session_state.h"
#include "commands/backend_upload_file.h"
#include "commands/fetch_remote_asset.h"
#include "commands/reset_backend_session.h"
#include "commands/worker_pool.h"

namespace korvel {

namespace {

using nlohmann::json;

// Reads one command's JSON arguments; the first problem becomes the argument error text.
class arg_reader {
public:
    explicit arg_reader(std::string command) : command_(std::move(command)) {}

    bool failed() const { return !problem_.empty(); }
    error take_error() const { return fail("invalid arguments for " + command_ + ": " + problem_); }

    const json* object(const json& parent, const char* key, const std::string& where) {
        if (failed()) return nullptr;
        const json* value = find(parent, key);
        if (!value) return refuse(where + " is missing");
        if (!value->is_object()) return refuse(where + " must be an object");
        return value;
    }
    std::string text(const json& parent, const char* key, const std::string& where) {
        if (failed()) return {};
        const json* value = find(parent, key);
        if (!value) return refuse(where + " is missing"), std::string{};
        if (!value->is_string()) return refuse(where + " must be a string"), std::string{};
        return value->get<std::string>();
    }
    std::optional<std::string> optional_text(const json& parent, const char* key, const std::string& where) {
        const json* value = find(parent, key);
        if (failed() || !value || value->is_null()) return std::nullopt;
        if (!value->is_string()) return refuse(where + " must be a string or null"), std::nullopt;
        return value->get<std::string>();
    }
    // An object whose every value is a string; `required` false admits absent or null.
    std::vector<std::pair<std::string, std::string>> text_map(const json& parent, const char* key,
                                                              const std::string& where, bool required) {
        std::vector<std::pair<std::string, std::string>> out;
        if (failed()) return out;
        const json* value = find(parent, key);
        if (!value || (!required && value->is_null())) {
            if (required) refuse(where + " is missing");
            return out;
        }
        if (!value->is_object()) return refuse(where + " must be an object of strings"), out;
        for (const auto& [name, entry] : value->items()) {
            if (!entry.is_string())
                return refuse(std::string(where).append(".").append(name).append(" must be a string")), out;
            out.emplace_back(name, entry.get<std::string>());
        }
        return out;
    }
    std::optional<std::uint64_t> optional_unsigned(const json& parent, const char* key, const std::string& where) {
        const json* value = find(parent, key);
        if (failed() || !value || value->is_null()) return std::nullopt;
        if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<std::int64_t>() >= 0))
            return refuse(where + " must be an unsigned whole number or null"), std::nullopt;
        return value->get<std::uint64_t>();
    }

private:
    static const json* find(const json& parent, const char* key) {
        if (!parent.is_object()) return nullptr;
        auto it = parent.find(key);
        return it == parent.end() ? nullptr : &*it;
    }
    std::nullptr_t refuse(std::string problem) {
        if (problem_.empty()) problem_ = std::move(problem);
        return nullptr;
    }

    std::string command_;
    std::string problem_;
};

// A bound command: runs on a worker, answers through the reply once.
using task = std::function<void(const backend_session::executor&, command_reply)>;

result<task> bind_command(const std::string& command, const json& args, const std::shared_ptr<backend_session>& session,
                          const std::shared_ptr<chosen_files>& chosen) {
    arg_reader reader(command);
    if (!args.is_null() && !args.is_object()) return fail("invalid arguments for " + command + ": not an object");
    if (command == "backend_request") {
        const json* request = reader.object(args, "request", "request");
        backend_request_args parsed;
        if (request) {
            parsed.method = reader.text(*request, "method", "request.method");
            parsed.url = reader.text(*request, "url", "request.url");
            parsed.body = reader.optional_text(*request, "body", "request.body");
            parsed.headers = reader.text_map(*request, "headers", "request.headers", false);
        }
        if (reader.failed()) return reader.take_error();
        return task([session, parsed = std::move(parsed)](const backend_session::executor& post, command_reply reply) {
            backend_request(*session, parsed, post, std::move(reply));
        });
    }
    if (command == "backend_upload_file") {
        const json* request = reader.object(args, "request", "request");
        upload_file_args parsed;
        if (request) {
            parsed.url = reader.text(*request, "url", "request.url");
            parsed.file_path = reader.text(*request, "filePath", "request.filePath");
            parsed.file_field = reader.text(*request, "fileField", "request.fileField");
            for (auto& [name, value] : reader.text_map(*request, "fields", "request.fields", true))
                parsed.fields.emplace(std::move(name), std::move(value));
            parsed.max_file_size_mb = reader.optional_unsigned(*request, "maxFileSizeMb", "request.maxFileSizeMb");
        }
        if (reader.failed()) return reader.take_error();
        return task(
            [session, chosen, parsed = std::move(parsed)](const backend_session::executor& post, command_reply reply) {
                backend_upload_file(*session, *chosen, parsed, post, std::move(reply));
            });
    }
    if (command == "fetch_remote_asset") {
        std::string url = reader.text(args, "url", "url");
        if (reader.failed()) return reader.take_error();
        return task([session, url = std::move(url)](const backend_session::executor& post, command_reply reply) {
            fetch_remote_asset(*session, url, post, std::move(reply));
        });
    }
    if (command == "backend_session_state")
        return task([session](const backend_session::executor&, const command_reply& reply) {
            reply(backend_session_state(*session));
        });
    if (command == "reset_backend_session")
        return task([session](const backend_session::executor&, const command_reply& reply) {
            reply(reset_backend_session(*session));
        });
    return fail("unknown command: " + command);
}

class command_dispatcher final : public dispatcher {
public:
    command_dispatcher(std::shared_ptr<backend_session> session, std::shared_ptr<chosen_files> chosen,
                       std::size_t workers)
        : session_(std::move(session)),
          chosen_(std::move(chosen)),
          pool_(workers == 0 ? worker_pool::default_worker_count() : workers),
          post_([this](std::function<void()> step) { pool_.submit(std::move(step)); }) {}

    // Waits for the calls under way: their next steps need the pool.
    ~command_dispatcher() override {
        std::unique_lock guard(lock_);
        idle_.wait(guard, [this] { return in_flight_ == 0; });
    }

    void invoke(const std::string& command, json args, command_reply reply) override {
        {
            std::lock_guard guard(lock_);
            ++in_flight_;
        }
        command_reply counted = [this, reply = std::move(reply)](result<json> answer) {
            reply(std::move(answer));
            std::lock_guard guard(lock_);
            if (--in_flight_ == 0) idle_.notify_all();
        };
        auto bound = bind_command(command, args, session_, chosen_);
        if (!bound) {
            pool_.submit([counted = std::move(counted), refused = std::move(bound).take_error()]() mutable {
                counted(std::move(refused));
            });
            return;
        }
        pool_.submit([this, counted = std::move(counted), run = std::move(*bound)]() mutable {
            run(post_, std::move(counted));
        });
    }

private:
    std::shared_ptr<backend_session> session_;
    std::shared_ptr<chosen_files> chosen_;
    std::mutex lock_;
    std::condition_variable idle_;
    std::size_t in_flight_ = 0;
    worker_pool pool_;  // after the counters: joined before they go
    backend_session::executor post_;
};

}  // namespace

std::unique_ptr<dispatcher> make_command_dispatcher(std::shared_ptr<backend_session> session,
                                                    std::shared_ptr<chosen_files> chosen, std::size_t workers) {
    return std::make_unique<command_dispatcher>(std::move(session), std::move(chosen), workers);
}

}  // namespace korvel
