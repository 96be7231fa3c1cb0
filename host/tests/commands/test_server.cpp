#include "test_server.h"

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

test_server::test_server() {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = std::string(KORVEL_SOURCE_DIR) + "/host/tests/commands/test_server.cjs";
    std::string dir = dir_.path().string();
    char* argv[] = {const_cast<char*>("node"), script.data(), dir.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start node");
    }
    pid_ = pid;
    std::FILE* from = fdopen(out[0], "r");
    char line[128] = {};
    bool ready = from && std::fgets(line, sizeof line, from) && std::sscanf(line, "listening %d", &port_) == 1;
    if (from) std::fclose(from);
    if (!ready) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("test server did not start");
    }
    ca_pem_ = read_file(dir_.path() / "ca.pem");
}

test_server::~test_server() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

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
