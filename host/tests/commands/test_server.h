#pragma once
// Starts the loopback HTTPS test server (test_server.cjs) in a fresh folder and stops it
// when the object goes. The service origin is https://exchange.localhost:PORT.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/settings.h"

namespace korvel::testing {

// A fresh empty owner-only folder under the system's temporary folder, removed on destruction.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A child process whose first output line is read at start; stopped with SIGTERM.
class child_process {
public:
    explicit child_process(std::vector<std::string> argv);
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    const std::string& first_line() const { return first_line_; }

private:
    int pid_ = -1;
    int stdin_ = -1;
    std::string first_line_;
};

class test_server {
public:
    test_server();
    ~test_server();
    test_server(const test_server&) = delete;
    test_server& operator=(const test_server&) = delete;

    int port() const { return port_; }
    int second_port() const { return second_port_; }  // the same server on another port
    std::string origin() const;                       // https://exchange.localhost:PORT
    std::string url(const std::string& path_and_query) const { return origin() + path_and_query; }
    // Settings naming this server as the service, its CA trusted.
    service_settings settings() const;
    // Every request the server has received so far, oldest first.
    std::vector<nlohmann::json> requests() const;

private:
    temp_dir dir_;
    std::unique_ptr<child_process> node_;
    int port_ = 0;
    int second_port_ = 0;
    std::string ca_pem_;
};

std::string read_file(const std::filesystem::path& file);

}  // namespace korvel::testing
