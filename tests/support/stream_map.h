#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// A stream map ("entry,entry,...") as a watch page's JSON string carries it: "&" as \u0026.
inline std::string JsonEscapedMap(std::string_view map) {
    std::string escaped;
    for (const char c : map) {
        if (c == '&') {
            escaped += "\\u0026";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// A stream map as a page parameter carries it: "%", "&", "," and "=" percent-encoded.
inline std::string ParameterEncodedMap(std::string_view map) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : map) {
        if (c == '%' || c == '&' || c == ',' || c == '=') {
            encoded += '%';
            encoded += kHex[(c >> 4) & 15];
            encoded += kHex[c & 15];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

}  // namespace testsupport
