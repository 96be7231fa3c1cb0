// Runs cookie parser and cookie-date cases (http-state format) through the jar.
// Usage: korvel_cookie_conformance FILE...; a file whose cases carry "received"
// is a parser file, one whose cases carry "expected" a date file.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cookie_date.h"
#include "core/cookie_jar.h"
#include "core/url.h"

namespace {

using korvel::cookies::time_point;

// Cases we do not pass, with the reason. A DISABLED_ case is disabled upstream.
const std::map<std::string, std::string> known_failures = {
    {"DOMAIN0017", "no public suffix list: Domain=.org is accepted from home.example.org"},
    {"DISABLED_CHROMIUM0022", "disabled upstream: expects a value cut at NUL; RFC 6265 keeps the whole value"},
    {"DISABLED_CHROMIUM0023", "disabled upstream: expects a value cut at CR; RFC 6265 keeps the whole value"},
    {"DISABLED_PATH0029", "disabled upstream: paths are compared as serialised, %6F is not \"o\""},
};

// Fixed in the suite's own era (2011) so its 2019 and 2027 dates are still ahead.
constexpr time_point suite_now = std::chrono::sys_days{std::chrono::year{2011} / 1 / 1};

// The suite receives at /cookie-parser?<case> and, without "sent-to", sends to
// /cookie-parser-result?<case> (the suite's redirect target).
constexpr const char* received_url = "http://home.example.org:8888/cookie-parser?";
constexpr const char* result_url = "http://home.example.org:8888/cookie-parser-result?";

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Relative texts resolve against `base`, as a browser would resolve them.
std::optional<korvel::url::url> parse_url(const std::string& text, const korvel::url::url* base = nullptr) {
    auto parsed = korvel::url::url::parse(text, base);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::string describe(const std::vector<std::pair<std::string, std::string>>& cookies) {
    std::string out = "[";
    for (const auto& [name, value] : cookies) {
        if (out.size() > 1) out += ", ";
        out += name + "=" + value;
    }
    return out + "]";
}

struct tally {
    int passed = 0;
    int failed = 0;
    int known = 0;

    void record(const std::string& name, bool ok, const std::string& detail) {
        auto known_entry = known_failures.find(name);
        bool disabled = name.rfind("DISABLED_", 0) == 0;
        if (ok) {
            ++passed;
            if (known_entry != known_failures.end())
                std::printf("NOW PASSES (drop from known list) %s\n", name.c_str());
        } else if (known_entry != known_failures.end() || disabled) {
            ++known;
            std::printf("KNOWN %s: %s\n", name.c_str(),
                        known_entry != known_failures.end() ? known_entry->second.c_str() : "disabled upstream");
        } else {
            ++failed;
            std::printf("FAIL %s: %s\n", name.c_str(), detail.c_str());
        }
    }
};

void run_parser_case(const nlohmann::json& c, tally& t) {
    const std::string name = c.at("test").get<std::string>();
    korvel::cookies::cookie_jar jar([] { return suite_now; });
    const auto from = parse_url(received_url + lower(name));
    const auto to = parse_url(c.contains("sent-to") ? c.at("sent-to").get<std::string>() : result_url + lower(name),
                              from ? &*from : nullptr);
    if (!from || !to) {
        t.record(name, false, "case URL does not parse");
        return;
    }
    for (const auto& value : c.at("received")) jar.store(value.get<std::string>(), *from);

    std::vector<std::pair<std::string, std::string>> expected, actual;
    for (const auto& s : c.at("sent"))
        expected.emplace_back(s.at("name").get<std::string>(), s.at("value").get<std::string>());
    for (const auto& cookie : jar.cookies_for(korvel::cookies::target_of(*to)))
        actual.emplace_back(cookie.name, cookie.value);
    t.record(name, actual == expected, "expected " + describe(expected) + ", sent " + describe(actual));
}

void run_date_case(const nlohmann::json& c, tally& t) {
    const std::string text = c.at("test").get<std::string>();
    auto parsed = korvel::cookies::parse_cookie_date(text);
    std::string actual = parsed ? korvel::cookies::format_http_date(*parsed) : "null";
    std::string expected = c.at("expected").is_null() ? "null" : c.at("expected").get<std::string>();
    t.record("date \"" + text + "\"", actual == expected, "expected " + expected + ", got " + actual);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    tally t;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        nlohmann::json cases;
        try {
            cases = nlohmann::json::parse(in);
        } catch (const nlohmann::json::exception& e) {
            std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
            return 2;
        }
        for (const auto& c : cases) {
            if (c.contains("received")) {
                run_parser_case(c, t);
            } else if (c.contains("expected")) {
                run_date_case(c, t);
            }
        }
    }
    if (t.known > 0) std::printf("%d known failures (listed above)\n", t.known);
    std::printf("%d passed, %d failed\n", t.passed, t.failed);
    return t.failed == 0 ? 0 : 1;
}
