#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace demosite {

// A reply body that is produced piece by piece, so that bodies of several GiB need no memory.
struct Body {
    std::uint64_t size = 0;
    std::function<void(std::uint64_t offset, char* out, std::size_t length)> read;
};

Body TextBody(std::string text);
Body SharedBody(std::shared_ptr<const std::string> bytes);
Body SyntheticBody(std::uint64_t size);
// body compressed whole in memory, as "gzip" or "deflate" (the zlib format) of Content-Encoding;
// for bodies of a few MB at most.
Body EncodedBody(const Body& body, bool gzip);
// Another resource of the same length: the bytes from offset 64 on differ from body's, while
// the start (a container's signature) stays.
Body ChangedBody(const Body& body);
// Starts with `head`, padded with comment text to `size` bytes; cut short when `size` is smaller.
Body PaddedPageBody(std::string head, std::uint64_t size);

}  // namespace demosite
