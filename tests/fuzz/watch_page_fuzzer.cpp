/*
 * Drives AnalyseWatchPage on arbitrary page bytes. The first three bytes set the kind, the
 * quality, whether the header query succeeds and which content type it reports, and the query
 * gives the input size as the length. It checks that the result is 0 to 2 and that headers are
 * asked at most once, only for a web address. A positive result must follow a successful query and
 * carry a known extension and an address without a pipe.
 */
#include <cstdint>
#include <string>

#include "fuzz_checks.h"
#include "tests/support/silent_host.h"

namespace {

// Eight entries, with mixed case, an empty type and a parameter, so the type test meets odd
// spellings.
constexpr const char* kContentTypes[] = {"video/mp4",  "VIDEO/X-FLV", "video/webm",
                                         "",           "text/html",   "video/mp4; codecs=x",
                                         "Video/WebM", "video/x-flv"};

}  // namespace

// The analysis from page bytes to media address, the media headers made up from the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::int32_t kind = data[0] & 1;
    // quality spans 0 to 7 before the call.
    std::int32_t quality = data[1] % 8;
    const bool headersOk = data[2] & 1;
    // Bit 0 decides success, and bits 1 to 3 index the eight types. For example, 0x05 gives
    // success and index 2, "video/webm".
    const char* contentType = kContentTypes[(data[2] >> 1) & 7];
    const std::string_view page(reinterpret_cast<const char*>(data + 3), size - 3);

    testsupport::SilentHost host;
    int queries = 0;
    const MediaHeaderQuery query = [&](const std::string& address, std::uint64_t& length,
                                       std::string& type) {
        ++queries;
        FuzzCheck(IsCleanText(address), "media address is clean UTF-8");
        FuzzCheck(IsWebAddress(address), "only a web address is asked");
        length = size;
        type = contentType;
        return headersOk;
    };
    std::string mediaAddress, extension, title;
    std::uint64_t contentLength = 0;
    const int result = AnalyseWatchPage(page, kind, quality, &host, query, mediaAddress, extension,
                                        title, contentLength);
    FuzzCheck(result >= 0 && result <= 2, "result 0, 1 or 2");
    FuzzCheck(queries <= 1, "headers asked at most once");
    if (result > 0) {
        FuzzCheck(queries == 1 && headersOk, "a stream only after its headers");
        FuzzCheck(extension == ".mp4" || extension == ".flv" || extension == ".mkv",
                  "known extension");
        FuzzCheck(mediaAddress.find('|') == std::string::npos, "no | in the address");
        FuzzCheck(quality >= 0 && quality <= 6, "chosen level in range");
    } else {
        // A zero result must leave both outputs as empty as they were passed in.
        FuzzCheck(mediaAddress.empty() && extension.empty(), "outputs untouched");
    }
    if (result == 2) FuzzCheck(IsCleanText(title), "title is clean UTF-8");
    return 0;
}
