#include "tools/demosite/body.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "tools/demosite/demosite.h"

namespace demosite {

Body TextBody(std::string text)
{
    return SharedBody(std::make_shared<const std::string>(std::move(text)));
}

Body SharedBody(std::shared_ptr<const std::string> bytes)
{
    Body body;
    body.size = bytes->size();
    body.read = [bytes](std::uint64_t offset, char* out, std::size_t length) {
        std::memcpy(out, bytes->data() + offset, length);
    };
    return body;
}

Body SyntheticBody(std::uint64_t size)
{
    Body body;
    body.size = size;
    body.read = FillSynthetic;
    return body;
}

Body EncodedBody(const Body& body, bool gzip)
{
    std::string plain(body.size, '\0');
    if (body.size > 0) body.read(0, plain.data(), plain.size());
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&stream, plain.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return TextBody(std::move(packed));
}

Body ChangedBody(const Body& body)
{
    constexpr std::uint64_t kKeptStart = 64;
    Body changed;
    changed.size = body.size;
    changed.read = [read = body.read](std::uint64_t offset, char* out, std::size_t length) {
        read(offset, out, length);
        for (std::size_t i = 0; i < length; ++i) {
            if (offset + i >= kKeptStart) out[i] = static_cast<char>(out[i] ^ 0x5A);
        }
    };
    return changed;
}

Body PaddedPageBody(std::string head, std::uint64_t size)
{
    auto open = std::make_shared<const std::string>(std::move(head) + "<!-- ");
    auto close = std::make_shared<const std::string>(" -->\n</body>\n</html>\n");
    Body body;
    body.size = size;
    body.read = [open, close, size](std::uint64_t offset, char* out, std::size_t length) {
        // Short pages are the start of the whole text; long ones put the padding in the middle.
        const std::uint64_t fixed = open->size() + close->size();
        const std::uint64_t padEnd = std::max<std::uint64_t>(size, fixed) - close->size();
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint64_t at = offset + i;
            char c;
            if (at < open->size())
                c = (*open)[at];
            else if (at < padEnd)
                c = (at % 64 == 63) ? '\n' : 'x';
            else
                c = (*close)[at - padEnd];
            out[i] = c;
        }
    };
    return body;
}

}  // namespace demosite
