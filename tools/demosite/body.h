#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace demosite {

// A reply body that is produced piece by piece, so that bodies of several GiB need no memory.
struct Body {
    std::uint64_t size = 0;
    std::function<void(std::uint64_t offset, char* out, std::size_t length)> read;
};

Body TextBody(std::string text);
Body SharedBody(std::shared_ptr<const std::string> bytes);
Body SyntheticBody(std::uint64_t size);
// body compressed as the coding of Content-Encoding names it: "gzip", "deflate" (the zlib
// format) or "br". The plain bytes are compressed piece by piece, the result is held whole: for
// bodies that compress to a few MB at most.
Body EncodedBody(const Body& body, std::string_view coding);
// Another resource of the same length: the bytes from offset 64 on differ from body's, while
// the start (a container's signature) stays.
Body ChangedBody(const Body& body);
// Starts with `head`, padded with comment text (lines of the padding byte) to `size` bytes; cut
// short when `size` is smaller.
Body PaddedPageBody(std::string head, std::uint64_t size, char padding = 'x');

}  // namespace demosite
