// The system's own words for an error, as the programs under test print them: once Qt has started,
// they run in the locale that LANG and LC_ALL choose, so a test compares with the same words in
// that same locale, never with English.
#pragma once

#include <locale.h>
#include <cstring>
#include <string>

namespace quillmoor::testing {

// strerror(code) in the environment's locale; in the C locale when the environment names none
// that is installed, as setlocale then leaves the programs too.
inline std::string SystemText(int code) {
    const locale_t here = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (here == static_cast<locale_t>(nullptr)) return std::strerror(code);
    std::string text = strerror_l(code, here);
    freelocale(here);
    return text;
}

}  // namespace quillmoor::testing
