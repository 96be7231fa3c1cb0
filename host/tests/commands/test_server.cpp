#include "test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace korvel::testing {

namespace fs = std::filesystem;

temp_dir::temp_dir() {
    std::random_device entropy;
    for (;;) {
        path_ = fs::temp_directory_path() / ("korvel-test-" + std::to_string(entropy()) + std::to_string(entropy()));
        if (fs::create_directory(path_)) break;
    }
    // As the program's data folder is: owner-only.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

child_process::child_process(std::vector<std::string> argv) {
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child's stdin stays open as long as this process lives, so it can exit with us.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    stdin_ = in[1];
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    pid_ = pid;
    std::FILE* from = fdopen(out[0], "r");
    char line[256] = {};
    if (from && std::fgets(line, sizeof line, from)) first_line_ = line;
    if (from) std::fclose(from);
    while (!first_line_.empty() && (first_line_.back() == '\n' || first_line_.back() == '\r')) first_line_.pop_back();
}

child_process::~child_process() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

test_server::test_server() {
    std::string script = std::string(KORVEL_SOURCE_DIR) + "/host/tests/commands/test_server.cjs";
    node_ = std::make_unique<child_process>(std::vector<std::string>{"node", script, dir_.path().string()});
    if (std::sscanf(node_->first_line().c_str(), "listening %d %d", &port_, &second_port_) != 2)
        throw std::runtime_error("test server did not start: " + node_->first_line());
    ca_pem_ = read_file(dir_.path() / "ca.pem");
}

test_server::~test_server() = default;

std::string test_server::origin() const { return "https://exchange.localhost:" + std::to_string(port_); }

service_settings test_server::settings() const {
    service_settings s;
    s.origin = origin();
    s.bare_domain = "zentiro.localhost";
    s.www_host = "www.zentiro.localhost";
    s.referral_name = "rid";
    s.referral_value = "03593";
    s.extra_ca_pem = ca_pem_;
    return s;
}

std::vector<nlohmann::json> test_server::requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_.path() / "requests.jsonl");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

}  // namespace korvel::testing
