// The texts of failed transfers: a libcurl result (and the system's error number it reports, 0
// when none) as the client's own text in code page 932.
#pragma once

#include <string>

namespace kova {

std::string NetFailureText(int curl_code, long os_errno);

}  // namespace kova
