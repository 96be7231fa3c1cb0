/*
 * Runs find_webview2_runtime against invented machines, each a list of registry values and a set
 * of file paths held in memory. Small builder functions describe the machines, discover wraps one
 * in a runtime_probe, and two parameterized suites check the outcome: one the location found, the
 * other a part of the error text. A separate test covers parsing and ordering of versions. Nothing
 * touches the real registry or disk.
 */
#include "win32_webview2/runtime_discovery.h"

#include <map>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

namespace korvel::shell::win32 {
namespace {

using root = registry_root;
using view = registry_view;

// Spelled out here instead of being built from evergreen_client_id, so a change to the id or the
// key path in the code makes these lookups miss and the tests fail.
const std::string clients = "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string state = "Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// Begins with a backslash, so it can be appended directly to a folder that has no trailing
// separator.
const std::string dll = "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
const std::string user_folder = "C:\\Users\\li\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
const std::string machine_folder = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\121.0.2277.83";

// One registry value: the first four fields together identify it, and text is what a lookup
// returns.
struct value {
    root r;
    view v;
    std::string key;
    std::string name;
    std::string text;
};

// A default-constructed machine has nothing installed and no fixed folder, which is the
// NothingInstalled case.
struct machine {
    std::vector<value> registry;
    std::set<std::string> files;
    std::optional<std::string> fixed_folder;
};

// An installed runtime: its folder in ClientState, its version in Clients, its library on disk.
machine& install(machine& m, root r, view v, const std::string& folder, const std::string& pv) {
    // The folder goes in before pv. user_uninstalled depends on this order, as it reaches the pv
    // entry by index.
    m.registry.push_back({r, v, state, "EBWebView", folder});
    m.registry.push_back({r, v, clients, "pv", pv});
    m.files.insert(folder + dll);
    return m;
}

// The callbacks refer to m without copying it. That holds because the probe is used up before
// discover returns.
result<runtime_location> discover(const machine& m) {
    runtime_probe probe;
    probe.read_registry = [&m](const registry_query& q) -> std::optional<std::string> {
        for (const auto& entry : m.registry)
            if (entry.r == q.root && entry.v == q.view && entry.key == q.key && entry.name == q.value)
                return entry.text;
        return std::nullopt;
    };
    // An exact text match, unlike Windows paths, which ignore case. The code under test must
    // therefore build the path with the same spelling and single separators.
    probe.file_exists = [&m](const std::string& path) { return m.files.count(path) > 0; };
    probe.fixed_folder = m.fixed_folder;
    probe.program_folder = "C:\\Users\\li\\AppData\\Local\\Programs\\Korvel";
    return find_webview2_runtime(probe);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within the suite.
struct found_case {
    const char* name;
    machine setup;
    runtime_kind kind;
    std::string folder;
    std::string version;
};

class RuntimeDiscoveryFinds : public testing::TestWithParam<found_case> {};

TEST_P(RuntimeDiscoveryFinds, TheRuntimeToLoad) {
    const auto& c = GetParam();
    auto found = discover(c.setup);
    // ASSERT leaves the test on failure, so the lines below never dereference an error.
    ASSERT_TRUE(found) << found.error_text();
    EXPECT_EQ(found->kind, c.kind);
    EXPECT_EQ(found->folder, c.folder);
    EXPECT_EQ(found->client_dll, c.folder + dll);
    EXPECT_EQ(found->version, c.version);
}

// The machine's runtime is the newer one, 121 against 120, so finding the user's shows that the
// root outranks the version.
machine both_installed() {
    machine m;
    install(m, root::current_user, view::view_32, user_folder, "120.0.2210.91");
    install(m, root::local_machine, view::view_32, machine_folder, "121.0.2277.83");
    return m;
}

// Only the library goes; the registry still names the user's folder, as after a damaged install.
machine user_entry_broken() {
    machine m = both_installed();
    m.files.erase(user_folder + dll);
    return m;
}

// Entry 1 is the user's pv, the second value written by the first install call. Folder and library
// stay in place, so pv alone causes the rejection.
machine user_uninstalled() {
    machine m = both_installed();
    m.registry[1].text = "0.0.0.0";
    return m;
}

machine machine_only_64_bit_view() {
    machine m;
    install(m, root::local_machine, view::view_64, machine_folder, "121.0.2277.83");
    return m;
}

machine machine_in_both_views() {
    machine m;
    install(m, root::local_machine, view::view_32, machine_folder, "121.0.2277.83");
    install(m, root::local_machine, view::view_64, "C:\\Program Files\\Microsoft\\EdgeWebView\\Application\\122.0.1.2",
            "122.0.1.2");
    return m;
}

// The version can only come from the folder name here. The file is listed without the extra
// backslash, so the lookup succeeds only if the trailing one is trimmed.
machine machine_without_pv() {
    machine m;
    m.registry.push_back({root::local_machine, view::view_32, state, "EBWebView", machine_folder + "\\"});
    m.files.insert(machine_folder + dll);
    return m;
}

// folder is the text of the setting and on_disk the place of the library. They differ for a
// relative setting, which has to resolve to on_disk. Both installed runtimes are present as well,
// to show that they are ignored.
machine fixed_folder(std::string folder, std::string on_disk) {
    machine m = both_installed();
    m.fixed_folder = std::move(folder);
    m.files.insert(on_disk + dll);
    return m;
}

const std::string fixed = "D:\\rt\\Microsoft.WebView2.FixedVersionRuntime.119.0.2151.97.x64";

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeDiscoveryFinds,
    testing::Values(found_case{"PerUserBeforePerMachine", both_installed(), runtime_kind::evergreen_user, user_folder,
                               "120.0.2210.91"},
                    found_case{"BrokenPerUserFallsToMachine", user_entry_broken(), runtime_kind::evergreen_machine,
                               machine_folder, "121.0.2277.83"},
                    found_case{"UninstalledPerUserFallsToMachine", user_uninstalled(), runtime_kind::evergreen_machine,
                               machine_folder, "121.0.2277.83"},
                    found_case{"SixtyFourBitView", machine_only_64_bit_view(), runtime_kind::evergreen_machine,
                               machine_folder, "121.0.2277.83"},
                    found_case{"NewerViewWins", machine_in_both_views(), runtime_kind::evergreen_machine,
                               "C:\\Program Files\\Microsoft\\EdgeWebView\\Application\\122.0.1.2", "122.0.1.2"},
                    // Registered with a trailing backslash, which is dropped.
                    found_case{"NoUpdaterVersion", machine_without_pv(), runtime_kind::evergreen_machine,
                               machine_folder, "121.0.2277.83"},
                    found_case{"FixedFolderOverridesInstalls", fixed_folder(fixed, fixed), runtime_kind::fixed_version,
                               fixed, "119.0.2151.97"},
                    found_case{"RelativeFixedFolder",
                               fixed_folder("runtime", "C:\\Users\\li\\AppData\\Local\\Programs\\Korvel\\runtime"),
                               runtime_kind::fixed_version, "C:\\Users\\li\\AppData\\Local\\Programs\\Korvel\\runtime",
                               ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The reason is matched as a substring, so a case can pick out one note from the joined list.
struct missing_case {
    const char* name;
    machine setup;
    std::string reason;  // part of the error text
};

class RuntimeDiscoveryRefuses : public testing::TestWithParam<missing_case> {};

TEST_P(RuntimeDiscoveryRefuses, WithTheReason) {
    auto found = discover(GetParam().setup);
    ASSERT_FALSE(found) << found->folder;
    EXPECT_NE(found.error_text().find(GetParam().reason), std::string::npos) << found.error_text();
}

// One step below the minimum: 615 against 616 in the third part, with a high last part that must
// not make up for it.
machine old_runtime() {
    machine m;
    install(m, root::local_machine, view::view_32, "C:\\rt\\Application\\86.0.615.99", "86.0.615.99");
    return m;
}

// pv holds a good version while the folder is called "current", so this fails if the version is
// ever taken from pv.
machine folder_without_version() {
    machine m;
    install(m, root::current_user, view::view_32, "C:\\rt\\Application\\current", "120.0.2210.91");
    return m;
}

machine fixed_folder_empty() {
    machine m = both_installed();
    m.fixed_folder = "D:\\nothing";
    return m;
}

// Folder and library are fine; the unreadable pv by itself counts as uninstalled.
machine garbage_pv() {
    machine m;
    install(m, root::local_machine, view::view_32, machine_folder, "1.2.x");
    return m;
}

// The text expected for NothingInstalled is the note of the last registration tried, so it also
// shows that the search went through to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeDiscoveryRefuses,
    testing::Values(missing_case{"NothingInstalled", machine{}, "per-machine (64-bit view): not registered"},
                    missing_case{"OlderThanTheInterfaces", old_runtime(), "86.0.615.99 is older than 86.0.616.0"},
                    missing_case{"NoVersionInFolder", folder_without_version(), "no version in C:\\rt\\Application"},
                    // A fixed folder never falls back to the installed runtimes.
                    missing_case{"FixedFolderWithoutLibrary", fixed_folder_empty(), "D:\\nothing, which has no"},
                    missing_case{"BrokenUpdaterVersion", garbage_pv(), "uninstalled (pv \"1.2.x\")"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rejected texts cover too few and too many parts, a trailing space, letters, an empty part, a
// sign and a number of eleven digits.
TEST(RuntimeVersion, ParsesFourDecimalPartsAndOrders) {
    EXPECT_EQ(parse_runtime_version("120.0.2210.91"), (runtime_version{120, 0, 2210, 91}));
    for (const char* bad :
         {"", "120.0.2210", "120.0.2210.91.1", "120.0.2210.91 ", "a.b.c.d", "1..2.3", "-1.0.0.0", "99999999999.0.0.0"})
        EXPECT_FALSE(parse_runtime_version(bad)) << bad;
    // Compared part by part as numbers, not as text.
    EXPECT_LT(*parse_runtime_version("99.0.9999.0"), *parse_runtime_version("100.0.0.0"));
    // As text, "9" would sort after "10".
    EXPECT_LT(*parse_runtime_version("86.0.616.9"), *parse_runtime_version("86.0.616.10"));
}

}  // namespace
}  // namespace korvel::shell::win32
