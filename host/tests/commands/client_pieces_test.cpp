#include <curl/curl.h>
#include <gtest/gtest.h>

#include <map>

#include "commands/backend_response.h"
#include "commands/http_client.h"

namespace korvel {
namespace {

TEST(TlsOptions, SchannelChecksRevocationBestEffortOthersKeepCurlsDefaults) {
    const struct {
        const char* ssl_version;
        long options;
    } cases[] = {
        {"Schannel", CURLSSLOPT_REVOKE_BEST_EFFORT},
        {"OpenSSL/3.0.11", 0},
        {"(OpenSSL/3.0.11) Schannel", CURLSSLOPT_REVOKE_BEST_EFFORT},
        {"(Schannel) OpenSSL/3.0.11", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(tls_options_for(c.ssl_version), c.options) << c.ssl_version;
#if defined(_WIN32)
    // The Windows build's curl is Schannel, so its handles get best effort, never no check at all.
    const long linked = tls_options_for(curl_version_info(CURLVERSION_NOW)->ssl_version);
    EXPECT_EQ(linked, CURLSSLOPT_REVOKE_BEST_EFFORT) << curl_version_info(CURLVERSION_NOW)->ssl_version;
#endif
}

TEST(ChooseProxy, OnlyTheProxyVariablesInEitherCase) {
    struct proxy_case {
        std::map<std::string, std::string> env;
        const char* scheme;
        const char* proxy;
        const char* no_proxy;
    };
    const proxy_case cases[] = {
        {{}, "https", "", ""},
        {{{"HTTPS_PROXY", "http://p:1"}, {"HTTP_PROXY", "http://q:2"}}, "https", "http://p:1", ""},
        {{{"https_proxy", "http://p:1"}}, "https", "http://p:1", ""},
        {{{"HTTP_PROXY", "http://q:2"}}, "https", "", ""},
        {{{"HTTP_PROXY", "http://q:2"}}, "http", "http://q:2", ""},
        {{{"all_proxy", "socks5://s:3"}, {"NO_PROXY", "localhost"}}, "https", "socks5://s:3", "localhost"},
        {{{"ALL_PROXY", "socks5://s:3"}, {"http_proxy", "http://q:2"}, {"no_proxy", "a,b"}},
         "http",
         "http://q:2",
         "a,b"},
    };
    for (const auto& c : cases) {
        auto env = [&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        proxy_choice choice = choose_proxy(c.scheme, env);
        EXPECT_EQ(choice.proxy, c.proxy);
        EXPECT_EQ(choice.no_proxy, c.no_proxy);
    }
}

TEST(Utf8WithReplacement, EachBadSequenceBecomesOneReplacement) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain \xE4\xB8\xAD", "plain \xE4\xB8\xAD"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xE4\xB8", r},                      // truncated at the end
        {"\xE4\xB8x", r + "x"},               // truncated before ASCII
        {"\xC0\xAF", r + r},                  // overlong lead
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8_with_replacement(bytes), text);
}

TEST(TrustedRoots, BuiltInBundleAndTheExtraCa) {
    std::string pem = trusted_roots_pem("EXTRA");
    EXPECT_GT(pem.size(), 100000u);  // Mozilla's list is well over a hundred roots
    EXPECT_EQ(pem.rfind("\nEXTRA"), pem.size() - 6);
}

}  // namespace
}  // namespace korvel
