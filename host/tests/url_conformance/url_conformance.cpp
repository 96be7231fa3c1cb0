// URL conformance runner: url_conformance FILE... where each FILE is in the format of
// urltestdata.json, setters_tests.json, toascii.json or percent-encoding.json (recognised by
// name, then by shape).
// Prints every failure and ends with "N passed, M failed"; exits non-zero on any
// failure that is not listed below as known.
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/url.h"

namespace {

using korvel::url::url;
using nlohmann::json;

struct known_case {
    const char* kind;   // "url", "setter:<name>" or "toascii"
    const char* input;  // the case's input (setters: href + " <- " + new_value)
    const char* reason;
};

// ICU 72 (Debian 12) carries the UTS #46 data of Unicode 15.0; Unicode 15.1 changed the
// IDNA mapping of these code points (U+1E9E now maps to U+00DF, U+180E and U+206B are
// ignored, U+04C0, U+2183 and U+2F868 now map to valid code points).
constexpr const char* kUnicode151 = "ICU 72 has Unicode 15.0 IDNA tables; Unicode 15.1 changed this mapping";
// An entry excuses a case only if kind and input both equal what the runner passes to record, so
// the inputs must be spelled as in the data file.
const known_case kKnown[] = {
    {"toascii", "look\u180Eout.net", kUnicode151}, {"toascii", "look\u206Bout.net", kUnicode151},
    {"toascii", "\u04C0.com", kUnicode151},        {"toascii", "\U0002F868.com", kUnicode151},
    {"toascii", "\u2183.com", kUnicode151},        {"toascii", "\u1E9E.com", kUnicode151},
    {"toascii", "\u1E9E.foo.com", kUnicode151},
};

// Totals over all files of one run. Each recorded case raises exactly one of the three counters.
struct tally {
    int passed = 0;
    int failed = 0;
    // Failures listed in kKnown; they count neither as passed nor as failed and leave the exit
    // code alone.
    int known = 0;
};

// Returns a pointer into the static table, or null when the case is not listed. Because the kind
// is compared as well, a toascii entry does not excuse the same text in a URL file.
const known_case* find_known(const std::string& kind, const std::string& input) {
    for (const auto& k : kKnown)
        if (kind == k.kind && input == k.input) return &k;
    return nullptr;
}

// Records one case: `problems` holds the mismatches found (empty when the case passed).
void record(tally& t, const std::string& kind, const std::string& input, const std::vector<std::string>& problems) {
    const known_case* known = find_known(kind, input);
    if (problems.empty()) {
        ++t.passed;
        // A listed case that passes still counts as passed; the note tells the maintainer that its
        // entry is no longer needed.
        if (known) std::cout << "note: known case now passes: " << kind << " " << json(input).dump() << "\n";
        return;
    }
    if (known) {
        ++t.known;
        std::cout << "known: " << kind << " " << json(input).dump() << " (" << known->reason << ")\n";
        return;
    }
    // Only this path makes the program exit with 1. The input is printed as a JSON string, so
    // control characters show up escaped.
    ++t.failed;
    std::cout << "FAIL " << kind << " " << json(input).dump() << "\n";
    for (const auto& p : problems) std::cout << "    " << p << "\n";
}

// Adds a line to problems on a mismatch and nothing otherwise, so one case can gather several
// mismatches before it is recorded.
void compare(std::vector<std::string>& problems, const char* name, const std::string& got, const json& expected) {
    // An expected value that is not a string is passed over without a problem.
    if (!expected.is_string()) return;
    if (got != expected.get<std::string>())
        problems.push_back(std::string(name) + ": got " + json(got).dump() + ", expected " + expected.dump());
}

// The URL API getters, by the names the data files use.
std::string getter(const url& u, const std::string& name) {
    if (name == "href") return u.href();
    if (name == "origin") return u.origin();
    if (name == "protocol") return u.protocol();
    if (name == "username") return u.username();
    if (name == "password") return u.password();
    if (name == "host") return u.host();
    if (name == "hostname") return u.hostname();
    if (name == "port") return u.port();
    if (name == "pathname") return u.pathname();
    if (name == "search") return u.search();
    if (name == "hash") return u.hash();
    // The text matches no real expectation, so a field name not handled above shows up as a
    // mismatch.
    return "<unknown getter " + name + ">";
}

void run_url_cases(const json& cases, tally& t) {
    // Only the fields a case contains are compared, since the data need not give all of them.
    static const char* const kFields[] = {"href",     "origin", "protocol", "username", "password", "host",
                                          "hostname", "port",   "pathname", "search",   "hash"};
    for (const auto& c : cases) {
        if (!c.is_object()) continue;  // comments
        const std::string input = c.at("input").get<std::string>();
        std::vector<std::string> problems;
        std::optional<url> base;
        // A missing "failure" key means that the parse must succeed.
        const bool expect_failure = c.value("failure", false);
        // A null or absent base leaves the optional empty, and the input is then parsed on its
        // own.
        if (c.contains("base") && c.at("base").is_string()) {
            auto parsed_base = url::parse(c.at("base").get<std::string>());
            if (!parsed_base) {
                // A base that does not parse fails the whole parse, which is what "failure" expects.
                if (!expect_failure) problems.push_back("base does not parse: " + parsed_base.error_text());
                // Recorded here because continue skips the call at the end of the loop; without it
                // the case would vanish from the totals.
                record(t, "url", input, problems);
                continue;
            }
            base = std::move(parsed_base).value();
        }
        // The pointer refers into the local optional, which outlives this call.
        auto parsed = url::parse(input, base ? &*base : nullptr);
        if (expect_failure) {
            if (parsed) problems.push_back("expected failure, got " + parsed->href());
        } else if (!parsed) {
            problems.push_back("failed: " + parsed.error_text());
        } else {
            for (const char* field : kFields)
                if (c.contains(field)) compare(problems, field, getter(*parsed, field), c.at(field));
        }
        record(t, "url", input, problems);
    }
}

// Maps a setter name from the data file to its method. The result is false for an unknown name;
// for search and hash it is true in any case. The caller ignores it and judges the URL by its
// getters.
bool apply_setter(url& u, const std::string& name, const std::string& value) {
    if (name == "href") return u.set_href(value);
    if (name == "protocol") return u.set_protocol(value);
    if (name == "username") return u.set_username(value);
    if (name == "password") return u.set_password(value);
    if (name == "host") return u.set_host(value);
    if (name == "hostname") return u.set_hostname(value);
    if (name == "port") return u.set_port(value);
    if (name == "pathname") return u.set_pathname(value);
    if (name == "search") {
        u.set_search(value);
        return true;
    }
    if (name == "hash") {
        u.set_hash(value);
        return true;
    }
    return false;
}

void run_setter_cases(const json& groups, tally& t) {
    // The top level is an object whose keys are setter names and whose values are lists of cases.
    for (const auto& [name, cases] : groups.items()) {
        if (name == "comment") continue;
        const std::string kind = "setter:" + name;
        for (const auto& c : cases) {
            const std::string href = c.at("href").get<std::string>();
            const std::string value = c.at("new_value").get<std::string>();
            std::vector<std::string> problems;
            // Each case parses its own URL, so no setter sees the effect of an earlier case.
            auto parsed = url::parse(href);
            if (!parsed) {
                problems.push_back("href does not parse: " + parsed.error_text());
            } else {
                url u = std::move(parsed).value();
                (void)apply_setter(u, name, value);
                // Expected fields are read after the setter has run, and they may include others
                // than the one set, which catches side effects.
                for (const auto& [field, expected] : c.at("expected").items())
                    compare(problems, field.c_str(), getter(u, field), expected);
            }
            // Href and new value together identify the case, in the form that kKnown uses for
            // setters.
            record(t, kind, href + " <- " + value, problems);
        }
    }
}

void run_toascii_cases(const json& cases, tally& t) {
    // As the upstream test does: the domain goes through a special URL's host.
    for (const auto& c : cases) {
        if (!c.is_object()) continue;
        const std::string input = c.at("input").get<std::string>();
        std::vector<std::string> problems;
        auto parsed = url::parse("https://" + input + "/x");
        // A null output means that the domain must be refused, so a successful parse is the
        // failure here.
        if (c.at("output").is_null()) {
            if (parsed) problems.push_back("expected failure, got host " + json(parsed->hostname()).dump());
        } else if (!parsed) {
            problems.push_back("failed: " + parsed.error_text());
        } else {
            compare(problems, "hostname", parsed->hostname(), c.at("output"));
            compare(problems, "pathname", parsed->pathname(), json("/x"));
        }
        record(t, "toascii", input, problems);
    }
}

void run_percent_encoding_cases(const json& cases, tally& t) {
    // Only the "utf-8" output applies: the URL API always encodes queries as UTF-8; the other
    // encodings are those of HTML documents, which the host never parses URLs for.
    for (const auto& c : cases) {
        if (!c.is_object() || !c.at("output").contains("utf-8")) continue;
        const std::string input = c.at("input").get<std::string>();
        const std::string expected = c.at("output").at("utf-8").get<std::string>();
        std::vector<std::string> problems;
        // The input goes into both the query and the fragment, so one expected string checks the
        // two encodings in a single parse.
        auto parsed = url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
        if (!parsed) {
            problems.push_back("failed: " + parsed.error_text());
        } else {
            // The getters include the leading ? and #, which the data file's output lacks.
            compare(problems, "search", parsed->search(), json("?" + expected));
            compare(problems, "hash", parsed->hash(), json("#" + expected));
        }
        record(t, "percent-encoding", input, problems);
    }
}

enum class file_kind { url, setters, toascii, percent_encoding, unknown };

// Decides by the file name first, and looks at the shape of the data only when the name says
// nothing.
file_kind kind_of(const std::string& path, const json& data) {
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is the
    // name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.find("urltestdata") != std::string::npos) return file_kind::url;
    if (name.find("setters") != std::string::npos) return file_kind::setters;
    if (name.find("toascii") != std::string::npos) return file_kind::toascii;
    if (name.find("percent-encoding") != std::string::npos) return file_kind::percent_encoding;
    // Of the four formats only the setters file has an object at the top; the others are arrays.
    if (data.is_object()) return file_kind::setters;
    if (data.is_array()) {
        for (const auto& c : data) {
            if (!c.is_object()) continue;
            // The first object with an output decides: an object there maps encodings to results,
            // while a string or null is a toascii result.
            if (c.contains("output"))
                return c.at("output").is_object() ? file_kind::percent_encoding : file_kind::toascii;
            if (c.contains("input") && c.contains("base")) return file_kind::url;
        }
    }
    // Also the answer for an empty array, or for one without a telling entry.
    return file_kind::unknown;
}

}  // namespace

// Exit codes: 0 when nothing unlisted failed, 1 when something did, 2 for wrong usage or a file
// that cannot be used. Code 2 ends the run at once, without totals and without reading later
// files.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: url_conformance FILE...\n";
        return 2;
    }
    // Shared by all files, so the last line sums up the whole run.
    tally t;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        std::ifstream in(path);
        if (!in) {
            std::cerr << "cannot open " << path << "\n";
            return 2;
        }
        json data;
        // A syntax error in the data is reported with the path and ends the run, instead of
        // counting as a failed case.
        try {
            data = json::parse(in);
        } catch (const json::exception& e) {
            std::cerr << "cannot read " << path << ": " << e.what() << "\n";
            return 2;
        }
        switch (kind_of(path, data)) {
            case file_kind::url:
                run_url_cases(data, t);
                break;
            case file_kind::setters:
                run_setter_cases(data, t);
                break;
            case file_kind::toascii:
                run_toascii_cases(data, t);
                break;
            case file_kind::percent_encoding:
                run_percent_encoding_cases(data, t);
                break;
            case file_kind::unknown:
                std::cerr << "unrecognised data file " << path << "\n";
                return 2;
        }
    }
    // Printed before the totals, so that the line with passed and failed stays last.
    if (t.known > 0) std::cout << t.known << " known\n";
    std::cout << t.passed << " passed, " << t.failed << " failed\n";
    return t.failed == 0 ? 0 : 1;
}
