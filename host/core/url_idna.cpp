// URL Standard, domain to ASCII: UTS #46 ToASCII through ICU with CheckHyphens=false,
// CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=false, Transitional_Processing=false,
// VerifyDnsLength=false.
#include <unicode/uidna.h>

#include <cstdint>
#include <string>

#include "core/url.h"

namespace korvel::url {

namespace {

const UIDNA* uts46() {
    // The UTS #46 instance is immutable after creation, so one is shared by all threads.
    static const UIDNA* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

// ICU reports these as errors; with CheckHyphens and VerifyDnsLength false they are not.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

result<std::string> domain_to_ascii(std::string_view domain) {
    std::string out;
    if (is_ascii(domain)) {
        // URL Standard, domain to ASCII: step 1, an ASCII domain is only lower-cased
        // (its "xn--" labels are not checked).
        out.assign(domain);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    } else {
        const UIDNA* idna = uts46();
        if (idna == nullptr) return fail("invalid domain");
        // Step 2: UTS #46 ToASCII. Output is at most a few times the input; retry once when short.
        out.resize(domain.size() * 4 + 64);
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode status = U_ZERO_ERROR;
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                          out.data(), static_cast<int32_t>(out.size()), &info, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
                out.resize(static_cast<std::size_t>(length) + 1);
                continue;
            }
            // Step 3: any other recorded error is a failure.
            if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return fail("invalid domain");
            out.resize(static_cast<std::size_t>(length));
            break;
        }
    }
    // Step 4.
    if (out.empty()) return fail("invalid domain");
    return out;
}

}  // namespace korvel::url
