#include "core/cookie_date.h"

#include <array>
#include <cstdio>
#include <vector>

namespace korvel::cookies {
namespace {

// RFC 6265 §5.1.1: delimiter = %x09 / %x20-2F / %x3B-40 / %x5B-60 / %x7B-7E
bool is_delimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads min..max digits at `pos`; the next character must not be a digit.
std::optional<int> read_digits(std::string_view s, std::size_t& pos, std::size_t min, std::size_t max) {
    std::size_t start = pos;
    int value = 0;
    while (pos < s.size() && is_digit(s[pos]) && pos - start < max) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    std::size_t count = pos - start;
    if (count < min || (pos < s.size() && is_digit(s[pos]))) return std::nullopt;
    return value;
}

// time = hms-time ( non-digit *OCTET ); hms-time = time-field ":" time-field ":" time-field
bool match_time(std::string_view token, int& h, int& m, int& s) {
    std::size_t pos = 0;
    std::array<int, 3> fields{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto field = read_digits(token, pos, 1, 2);
        if (!field) return false;
        fields[i] = *field;
        if (i < 2) {
            if (pos >= token.size() || token[pos] != ':') return false;
            ++pos;
        }
    }
    h = fields[0];
    m = fields[1];
    s = fields[2];
    return true;
}

// day-of-month = 1*2DIGIT ( non-digit *OCTET ); year = 2*4DIGIT ( non-digit *OCTET )
std::optional<int> match_number(std::string_view token, std::size_t min, std::size_t max) {
    std::size_t pos = 0;
    return read_digits(token, pos, min, max);
}

constexpr std::array<const char*, 12> month_names = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// month = ( "jan" / ... / "dec" ) *OCTET, case-insensitive
std::optional<int> match_month(std::string_view token) {
    if (token.size() < 3) return std::nullopt;
    for (std::size_t i = 0; i < month_names.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < 3; ++j) {
            char c = token[j];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != month_names[i][j]) same = false;
        }
        if (same) return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<time_point> parse_cookie_date(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_delimiter(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_delimiter(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }

    bool found_time = false;
    std::optional<int> day, month, year;
    int hour = 0, minute = 0, second = 0;
    for (std::string_view token : tokens) {
        if (!found_time && match_time(token, hour, minute, second)) {
            found_time = true;
        } else if (!day && (day = match_number(token, 1, 2))) {
        } else if (!month && (month = match_month(token))) {
        } else if (!year && (year = match_number(token, 2, 4))) {
        }
    }
    if (!found_time || !day || !month || !year) return std::nullopt;

    int y = *year;
    if (y >= 70 && y <= 99) y += 1900;
    if (y >= 0 && y <= 69) y += 2000;
    if (*day < 1 || *day > 31 || y < 1601 || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    using namespace std::chrono;
    year_month_day date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(*month)},
                        std::chrono::day{static_cast<unsigned>(*day)}};
    // A day that does not exist in that month (30 Feb) is no date.
    if (!date.ok()) return std::nullopt;
    return sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

std::string format_http_date(time_point t) {
    using namespace std::chrono;
    static constexpr std::array<const char*, 7> weekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    sys_days days = floor<std::chrono::days>(t);
    year_month_day date{days};
    hh_mm_ss<seconds> clock{t - days};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02u %s %04d %02d:%02d:%02d GMT", weekdays[weekday{days}.c_encoding()],
                  static_cast<unsigned>(date.day()), months[static_cast<unsigned>(date.month()) - 1],
                  static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return buffer;
}

}  // namespace korvel::cookies
