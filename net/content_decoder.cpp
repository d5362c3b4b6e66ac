/*
 * Inflates a gzip or deflate body through zlib, handing each block of up to 64 KiB to the caller's
 * sink as it is produced. For starts zlib at once for gzip; a deflate decoder starts it only in
 * Decode, once two bytes show whether a zlib header leads. Every later Decode goes straight to
 * Inflate, and Ended reads the flag Inflate sets at the coded stream's end.
 */
#include "net/content_decoder.h"

#include <zlib.h>

#include <string>
#include <vector>

#include "net/http_answer.h"

namespace {

constexpr std::size_t kOutputSize = 64 * 1024;
// Adding 16 to the window bits makes zlib expect a gzip header and trailer; a negative value, as
// below, means no header or trailer at all.
constexpr int kGzipWindow = 15 + 16;
constexpr int kZlibWindow = 15;
constexpr int kRawDeflateWindow = -15;

}  // namespace

struct ContentDecoder::State {
    z_stream stream{};
    bool gzip = false;
    bool initialised = false;
    bool ended = false;
    // "deflate" names the zlib format, yet some servers send bare deflate data; its first two
    // bytes tell which, so the first byte waits here for the second.
    std::string firstBytes;
    // One buffer is reused for every inflate call, so a single sink call never carries more than
    // its size.
    std::vector<char> output = std::vector<char>(kOutputSize);

    ~State() {
        // A deflate decoder that never saw two bytes has no zlib stream to free.
        if (initialised) inflateEnd(&stream);
    }

    bool Init(int windowBits) {
        initialised = inflateInit2(&stream, windowBits) == Z_OK;
        return initialised;
    }

    Result Inflate(const char* data, std::size_t size, const Sink& sink) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            if (ended && stream.avail_in > 0) {
                // gzip allows members one after another; after deflate's end nothing may follow.
                if (!gzip || inflateReset(&stream) != Z_OK) return Result::BadData;
                ended = false;
            }
            if (ended) return Result::Ok;
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            const int code = inflate(&stream, Z_NO_FLUSH);
            const std::size_t produced = output.size() - stream.avail_out;
            if (produced > 0 && !sink(output.data(), produced)) return Result::SinkFailed;
            if (code == Z_STREAM_END) {
                ended = true;
                continue;
            }
            if (code == Z_BUF_ERROR) return Result::Ok;  // no progress without more input
            if (code != Z_OK) return Result::BadData;
            // Input used up with room left in the block means zlib has nothing more to give; a
            // full block may leave output pending, so the loop inflates again.
            if (stream.avail_in == 0 && stream.avail_out != 0) return Result::Ok;
        }
    }
};

ContentDecoder::ContentDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

ContentDecoder::~ContentDecoder() = default;

std::unique_ptr<ContentDecoder> ContentDecoder::For(std::string_view contentEncoding) {
    const std::string coding = ContentCoding(contentEncoding);
    auto state = std::make_unique<State>();
    if (coding == "gzip" || coding == "x-gzip") {
        state->gzip = true;
        if (!state->Init(kGzipWindow)) return nullptr;
    } else if (coding != "deflate") {
        return nullptr;
    }
    return std::unique_ptr<ContentDecoder>(new ContentDecoder(std::move(state)));
}

ContentDecoder::Result ContentDecoder::Decode(const char* data, std::size_t size,
                                              const Sink& sink) {
    State& state = *state_;
    if (state.initialised) return state.Inflate(data, size, sink);
    state.firstBytes.append(data, size);
    if (state.firstBytes.size() < 2) return Result::Ok;
    const auto method = static_cast<unsigned char>(state.firstBytes[0]);
    const auto flags = static_cast<unsigned char>(state.firstBytes[1]);
    // A zlib header's low nibble names the method, and its two bytes, read as one big-endian
    // number, are a multiple of 31: 0x78 0x9C gives 30876 = 31 × 996, so zlib; anything else is
    // taken as bare deflate.
    const bool zlibHeader = (method & 0x0F) == Z_DEFLATED && ((method << 8) | flags) % 31 == 0;
    if (!state.Init(zlibHeader ? kZlibWindow : kRawDeflateWindow)) return Result::BadData;
    const std::string first = std::move(state.firstBytes);
    return state.Inflate(first.data(), first.size(), sink);
}

bool ContentDecoder::Ended() const {
    return state_->ended;
}
