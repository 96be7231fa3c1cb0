/*
 * Looks for a usable WebView2 runtime through the callbacks of a runtime_probe and returns its
 * location, or an error saying why none was accepted. A fixed folder, when given, decides the
 * result alone. Otherwise read_registration checks up to four registrations, two registry views
 * for the user and then two for the machine, and each one it rejects adds a note to a shared list
 * that becomes the error text. parse_runtime_version supplies the numbers by which versions are
 * compared. No state is kept between calls.
 */
#include "win32_webview2/runtime_discovery.h"

#include <vector>

namespace korvel::shell::win32 {

namespace {

// Removes every trailing separator, not just one. A text made only of separators becomes empty,
// which read_registration then treats as not registered.
std::string without_trailing_separator(std::string folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

std::string join_path(const std::string& folder, std::string_view tail) {
    return without_trailing_separator(folder) + "\\" + std::string(tail);
}

// Trailing separators go first, since otherwise "C:\rt\120.0.2210.91\" would yield an empty
// component. A path without any separator is returned whole.
std::string_view last_component(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    const auto cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// "C:\…", "\\server\…" or "\…": anything else is relative to the program's folder.
bool is_absolute(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return true;
    return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

std::string version_text(const runtime_version& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

// A fixed-version folder is usually named "Microsoft.WebView2.FixedVersionRuntime.<version>.x64".
std::optional<runtime_version> version_in_name(std::string_view name) {
    // Offsets where the dot-separated parts of the name begin.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == '.') starts.push_back(i + 1);
    // An end mark, placed as if one more dot followed the name, so that the last part ends at its
    // start minus 1 like the others.
    starts.push_back(name.size() + 1);
    // Tries each run of four neighbouring parts. In
    // "Microsoft.WebView2.FixedVersionRuntime.119.0.2151.97.x64" the fourth part starts at 39 and
    // the eighth at 53, so i = 3 cuts 13 characters, "119.0.2151.97", and that parses.
    for (std::size_t i = 0; i + 4 < starts.size(); ++i)
        if (auto v = parse_runtime_version(name.substr(starts[i], starts[i + 4] - 1 - starts[i]))) return v;
    return std::nullopt;
}

// Keeps the version as numbers beside the location, whose own version is text and would not order
// correctly.
struct candidate {
    runtime_version version;
    runtime_location location;
};

// One registration of the Evergreen runtime: the updater's version ("pv" under Clients, absent
// or "0.0.0.0" once uninstalled) and the runtime's folder ("EBWebView" under ClientState, whose
// last component is the version).
std::optional<candidate> read_registration(const runtime_probe& probe, registry_root root, registry_view view,
                                           std::vector<std::string>& notes) {
    const std::string where = std::string(root == registry_root::current_user ? "per-user" : "per-machine") +
                              (view == registry_view::view_32 ? " (32-bit view)" : " (64-bit view)");
    const std::string clients = "Software\\Microsoft\\EdgeUpdate\\Clients\\" + std::string(evergreen_client_id);
    const std::string state = "Software\\Microsoft\\EdgeUpdate\\ClientState\\" + std::string(evergreen_client_id);
    // A missing pv does not disqualify the registration; only one that is present and zero or
    // unreadable does. Its value is otherwise unused, because the version comes from the folder
    // name.
    if (auto pv = probe.read_registry({root, view, clients, "pv"})) {
        auto parsed = parse_runtime_version(*pv);
        if (!parsed || *parsed == runtime_version{0, 0, 0, 0}) {
            notes.push_back(where + ": uninstalled (pv \"" + *pv + "\")");
            return std::nullopt;
        }
    }
    auto folder = probe.read_registry({root, view, state, "EBWebView"});
    if (folder) folder = without_trailing_separator(*folder);
    if (!folder || folder->empty()) {
        notes.push_back(where + ": not registered");
        return std::nullopt;
    }
    auto version = parse_runtime_version(last_component(*folder));
    if (!version) {
        notes.push_back(where + ": no version in " + *folder);
        return std::nullopt;
    }
    if (*version < minimum_runtime_version) {
        notes.push_back(where + ": " + version_text(*version) + " is older than " +
                        version_text(minimum_runtime_version));
        return std::nullopt;
    }
    std::string dll = join_path(*folder, client_dll_subpath);
    // A registration can outlive its files. Rejecting it here lets the search go on to the next
    // one.
    if (!probe.file_exists(dll)) {
        notes.push_back(where + ": " + dll + " is missing");
        return std::nullopt;
    }
    const auto kind =
        root == registry_root::current_user ? runtime_kind::evergreen_user : runtime_kind::evergreen_machine;
    return candidate{*version, {kind, *folder, std::move(dll), version_text(*version)}};
}

std::string joined(const std::vector<std::string>& notes) {
    std::string out;
    for (const auto& note : notes) out += (out.empty() ? "" : "; ") + note;
    return out;
}

}  // namespace

// Reads digits, then a dot, four times over, with no dot after the last part. "120.0.2210" fails
// for want of a third dot, and "120.0.2210.91.1" fails because ".1" is left over.
std::optional<runtime_version> parse_runtime_version(std::string_view text) {
    runtime_version out{};
    for (std::size_t part = 0; part < out.size(); ++part) {
        std::size_t digits = 0;
        unsigned long value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + static_cast<unsigned long>(text[digits] - '0');
            if (value > 0xFFFFFFFFul || ++digits > 10) return std::nullopt;
        }
        if (digits == 0) return std::nullopt;
        out[part] = static_cast<unsigned>(value);
        text.remove_prefix(digits);
        if (part + 1 < out.size()) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) return std::nullopt;
    return out;
}

result<runtime_location> find_webview2_runtime(const runtime_probe& probe) {
    // The variable picks a fixed-version runtime and nothing else, as the SDK's loader does.
    if (probe.fixed_folder) {
        std::string folder = without_trailing_separator(*probe.fixed_folder);
        if (!is_absolute(folder)) folder = join_path(probe.program_folder, folder);
        std::string dll = join_path(folder, client_dll_subpath);
        if (!probe.file_exists(dll))
            return fail("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names " + folder + ", which has no " +
                        std::string(client_dll_subpath));
        // Only reported: a fixed folder is not held to minimum_runtime_version, and a name without
        // a version still succeeds with an empty text.
        auto version = version_in_name(last_component(folder));
        return runtime_location{runtime_kind::fixed_version, std::move(folder), std::move(dll),
                                version ? version_text(*version) : std::string()};
    }
    std::vector<std::string> notes;
    // A per-user install wins over a per-machine one; within one, the newer of the two views.
    for (auto root : {registry_root::current_user, registry_root::local_machine}) {
        std::optional<candidate> best;
        for (auto view : {registry_view::view_32, registry_view::view_64}) {
            auto found = read_registration(probe, root, view, notes);
            // Strictly newer, so on equal versions the 32-bit view, which is read first, is kept.
            if (found && (!best || found->version > best->version)) best = std::move(found);
        }
        if (best) return std::move(best->location);
    }
    return fail("no WebView2 Runtime: " + joined(notes));
}

}  // namespace korvel::shell::win32
