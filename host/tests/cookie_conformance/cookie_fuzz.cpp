// libFuzzer target for the cookie parsers: cookie dates, Set-Cookie values (folded
// response headers) and the cookie file. Besides crashes and sanitizer reports it
// checks that a parsed date formats and parses back to itself, that the origin's
// Cookie header only holds header bytes, and that saving and loading the file
// gives back the same header.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/cookie_date.h"
#include "core/cookie_file.h"
#include "platform/private_file.h"

namespace {

using namespace korvel::cookies;

const request_target origin{"https", "app.example.test", "/"};

bool header_bytes_only(std::string_view s) {
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 32 || b > 126)) return false;
    }
    return true;
}

const std::filesystem::path& scratch_file() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("korvel-cookie-fuzz-" + std::to_string(::getpid())) / "cookies.txt";
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto date = parse_cookie_date(text)) {
        auto again = parse_cookie_date(format_http_date(*date));
        if (!again || *again != *date) std::abort();
    }

    // Each line is one Set-Cookie value received from a page of the origin.
    std::vector<std::string> values;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        values.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    cookie_jar jar;
    store_response_cookies(jar, values, request_target{"https", "app.example.test", "/zh/page"});
    if (!header_bytes_only(origin_cookie_header(jar, origin))) std::abort();

    // The input as a cookie file: load, save, load again.
    std::filesystem::create_directories(scratch_file().parent_path());
    std::ofstream(scratch_file(), std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    cookie_session first(scratch_file(), origin, korvel::platform::private_file_store());
    (void)load_cookie_file(first);
    const std::string header = origin_cookie_header(first);
    if (!header_bytes_only(header)) std::abort();
    (void)save_cookie_file(first);
    cookie_session second(scratch_file(), origin, korvel::platform::private_file_store());
    (void)load_cookie_file(second);
    if (origin_cookie_header(second) != header) std::abort();
    return 0;
}
