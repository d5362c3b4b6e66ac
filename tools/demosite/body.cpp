/*
 * Builds reply bodies as a size plus a read callback that fills any requested byte range on
 * demand. The bytes can come from a shared string, from the synthetic pattern, from a padded HTML
 * page, or from another body seen through a changing filter. EncodedBody is the one place that
 * holds bytes whole: it pulls its source through ForEachPiece in 1 MiB pieces into a zlib or
 * Brotli encoder and wraps the compressed result as a text body. Every read takes an absolute
 * offset, so callbacks built on other callbacks stay consistent for any range.
 */
#include "tools/demosite/body.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "tools/demosite/demosite.h"

namespace demosite {

Body TextBody(std::string text) {
    // The string moves into shared ownership, so every copy of the returned Body reads from one
    // buffer.
    return SharedBody(std::make_shared<const std::string>(std::move(text)));
}

Body SharedBody(std::shared_ptr<const std::string> bytes) {
    Body body;
    body.size = bytes->size();
    // The lambda captures the shared_ptr by value, which keeps the bytes alive as long as any copy
    // of the Body exists. Callers keep offset plus length within size.
    body.read = [bytes](std::uint64_t offset, char* out, std::size_t length) {
        std::memcpy(out, bytes->data() + offset, length);
    };
    return body;
}

Body SyntheticBody(std::uint64_t size) {
    Body body;
    body.size = size;
    body.read = FillSynthetic;
    return body;
}

namespace {

// The body's bytes piece by piece, so that a body of gigabytes that compresses to kilobytes (a
// compression bomb) never needs its plain bytes in memory at once.
constexpr std::size_t kPlainPiece = 1 << 20;

template <class Compress>
void ForEachPiece(const Body& body, Compress compress) {
    std::string plain;
    // Example: a size of 2.5 MiB gives pieces of 1 MiB, 1 MiB and 0.5 MiB, and only the third is
    // flagged last.
    for (std::uint64_t offset = 0; offset < body.size; offset += plain.size()) {
        plain.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(kPlainPiece, body.size - offset)));
        body.read(offset, plain.data(), plain.size());
        compress(plain, offset + plain.size() == body.size);
    }
    // An empty body still gets one final call with no input, so the encoder writes a complete,
    // empty stream.
    if (body.size == 0) compress(plain, true);
}

std::string Deflated(const Body& body, bool gzip) {
    z_stream stream{};
    // Window bits of 15 give the zlib format; adding 16 makes zlib wrap the same data in a gzip
    // header and trailer.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
    std::string packed;
    char out[64 * 1024];
    ForEachPiece(body, [&](std::string& plain, bool last) {
        stream.next_in = reinterpret_cast<Bytef*>(plain.data());
        stream.avail_in = static_cast<uInt>(plain.size());
        int result = Z_OK;
        // Draining continues while deflate fills the whole 64 KiB buffer, since more output may be
        // pending. On the last piece, Z_FINISH calls repeat until deflate reports the stream end.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    });
    deflateEnd(&stream);
    return packed;
}

std::string Brotli(const Body& body) {
    BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    // A web server's usual choice: a middle quality and the default window of 4 MiB.
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
    std::string packed;
    ForEachPiece(body, [&](std::string& plain, bool last) {
        std::size_t availableIn = plain.size();
        const auto* nextIn = reinterpret_cast<const std::uint8_t*>(plain.data());
        const BrotliEncoderOperation operation =
            last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
        // This repeats until the encoder has taken all of this piece and has no output left to
        // hand over. For the last piece it also repeats until the encoder reports the stream
        // finished.
        do {
            std::uint8_t out[64 * 1024];
            std::size_t availableOut = sizeof out;
            std::uint8_t* nextOut = out;
            BrotliEncoderCompressStream(state, operation, &availableIn, &nextIn, &availableOut,
                                        &nextOut, nullptr);
            packed.append(reinterpret_cast<const char*>(out), sizeof out - availableOut);
        } while (availableIn > 0 || BrotliEncoderHasMoreOutput(state) ||
                 (last && !BrotliEncoderIsFinished(state)));
    });
    BrotliEncoderDestroyInstance(state);
    return packed;
}

}  // namespace

Body EncodedBody(const Body& body, std::string_view coding) {
    // Only "br" selects Brotli. Among the other codings, only "gzip" gets the gzip wrapper, and
    // every other value, "deflate" included, yields the zlib format.
    return TextBody(coding == "br" ? Brotli(body) : Deflated(body, coding == "gzip"));
}

Body ChangedBody(const Body& body) {
    constexpr std::uint64_t kKeptStart = 64;
    Body changed;
    changed.size = body.size;
    // The source's read is copied into the lambda, so the changed body does not need the original
    // Body object to outlive it.
    changed.read = [read = body.read](std::uint64_t offset, char* out, std::size_t length) {
        read(offset, out, length);
        for (std::size_t i = 0; i < length; ++i) {
            // The test uses the absolute offset. For example, a read of 8 bytes at offset 60
            // leaves bytes 60 to 63 alone and changes bytes 64 to 67. XOR with a nonzero constant
            // alters every byte it touches.
            if (offset + i >= kKeptStart) out[i] = static_cast<char>(out[i] ^ 0x5A);
        }
    };
    return changed;
}

Body PaddedPageBody(std::string head, std::uint64_t size, char padding) {
    auto open = std::make_shared<const std::string>(std::move(head) + "<!-- ");
    auto close = std::make_shared<const std::string>(" -->\n</body>\n</html>\n");
    Body body;
    body.size = size;
    body.read = [open, close, size, padding](std::uint64_t offset, char* out, std::size_t length) {
        // Short pages are the start of the whole text; long ones put the padding in the middle.
        const std::uint64_t fixed = open->size() + close->size();
        // Example: a 100-byte head makes open 105 bytes and close 21, so fixed is 126. For a size
        // of 1000, padding fills offsets 105 to 978 and close takes the last 21 bytes. For a size
        // of 50, padEnd is 105 and every read stays below it, so only the first 50 bytes of open
        // appear.
        const std::uint64_t padEnd = std::max<std::uint64_t>(size, fixed) - close->size();
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint64_t at = offset + i;
            char c;
            if (at < open->size())
                c = (*open)[at];
            else if (at < padEnd)
                c = (at % 64 == 63) ? '\n' : padding;
            else
                c = (*close)[at - padEnd];
            out[i] = c;
        }
    };
    return body;
}

}  // namespace demosite
