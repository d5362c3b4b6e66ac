// The text part of the video page analysis on a large watch page: decoding, the map search,
// the format choice, the media address and the title, with the media headers answered at once.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "analysis/analysis.h"
#include "tests/support/silent_host.h"
#include "tests/support/stream_map.h"

namespace {

constexpr std::size_t kPageSize = 2 * 1024 * 1024;
constexpr int kMapEntries = 50;

// Script-like filler: words, punctuation and the odd non-ASCII letter, never a map marker.
std::string Filler(std::size_t size, unsigned seed) {
    static const char* const kWords[] = {
        "function",
        "var",
        "return",
        "if",
        "else",
        "yt.setConfig",
        "ytplayer",
        "config",
        "args",
        "itag",
        "url",
        "sig",
        "quality",
        "watch",
        "video",
        "class=\"yt-uix\"",
        "&amp;",
        "&quot;",
        "div",
        "span",
        "href=\"/watch?v=abc\"",
        "\\u0026",
        "caf\xC3\xA9",
        "\xE6\x97\xA5\xE6\x9C\xAC",
        "100%",
        "a+b",
        "{",
        "}",
        ";",
        "==",
        "width=640",
        "height=360",
        "fmt_list",
        "title",
    };
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    std::string text;
    text.reserve(size + 32);
    while (text.size() < size) {
        text += kWords[pick(random)];
        text += random() % 7 == 0 ? '\n' : ' ';
    }
    text.resize(size);
    return text;
}

std::string Entry(int index) {
    const int code = 100 + index;  // none of the ladder codes but the one placed on purpose
    const std::string itag = index == 40 ? "34" : std::to_string(code);
    return "url=http%3A%2F%2Fr" + std::to_string(index) +
           "---sn-4g57kuee.media.test%2Fvideoplayback%3Fsparams%3Did%252Cip%252Cipbits%252Citag%"
           "252Cexpire"
           "%26ip%3D127.0.0.1%26ipbits%3D8%26expire%3D1300000000%26id%3D0123456789abcdef%26itag%"
           "3D" +
           itag + "%26key%3Dyt1&sig=" + std::string(80, 'A' + index % 26) +
           "&quality=medium&fallback_host=tc.media.test&type=video%2Fmp4%3B+codecs%3D%22avc1."
           "42001E%2C+mp4a.40.2%22"
           "&itag=" +
           itag;
}

std::string WatchPage(bool jsonForm) {
    std::string map;
    for (int i = 0; i < kMapEntries; ++i) map += (i ? "," : "") + Entry(i);
    const std::string mapText =
        jsonForm
            ? "\"url_encoded_fmt_stream_map\": \"" + testsupport::JsonEscapedMap(map) +
                  "\", \"fmt_list\": \"34/640x360\""
            : "flashvars=\"url_encoded_fmt_stream_map=" + testsupport::ParameterEncodedMap(map) +
                  "&fmt_list=34\"";
    const std::string head =
        "<html><head><meta name=\"title\" content=\"Night &amp; Day &quot;live&quot;\">"
        "<title>YouTube - Night &amp; Day</title></head><body><script>var video_id = 'abc';";
    const std::size_t fillerSize = (kPageSize - head.size() - mapText.size()) / 2;
    std::string page = head + Filler(fillerSize, 1) + mapText;
    page += Filler(kPageSize - page.size(), 2);
    return page;
}

void AnalyseLargePage(benchmark::State& state, bool jsonForm) {
    const std::string page = WatchPage(jsonForm);
    testsupport::SilentHost host;
    const MediaHeaderQuery query = [](const std::string&, std::uint64_t& length,
                                      std::string& type) {
        length = 12'345'678;
        type = "video/mp4";
        return true;
    };
    for (auto _ : state) {
        std::int32_t quality = 1;  // the audio ladder's nine codes: only the 41st entry has one
        std::string mediaAddress, extension, title;
        std::uint64_t contentLength = 0;
        const int result = AnalyseWatchPage(page, 0, quality, &host, query, mediaAddress, extension,
                                            title, contentLength);
        if (result != kAnalyseStreamAndTitle || mediaAddress.find("r40---") == std::string::npos) {
            state.SkipWithError("the analysis did not find the stream");
            break;
        }
        benchmark::DoNotOptimize(mediaAddress);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// Hostile pages of the same size: a map entry made of one field repeated, or of malformed
// bytes. Each step must stay linear, so these stay within a small multiple of the page above.
void AnalyseHostilePage(benchmark::State& state, std::string_view piece) {
    std::string page = "video_id \"url_encoded_fmt_stream_map\": \"itag=18";
    while (page.size() < kPageSize) page += piece;
    testsupport::SilentHost host;
    const MediaHeaderQuery query = [](const std::string&, std::uint64_t& length,
                                      std::string& type) {
        length = 1;
        type = "video/mp4";
        return true;
    };
    for (auto _ : state) {
        std::int32_t quality = 6;
        std::string mediaAddress, extension, title;
        std::uint64_t contentLength = 0;
        benchmark::DoNotOptimize(AnalyseWatchPage(page, 1, quality, &host, query, mediaAddress,
                                                  extension, title, contentLength));
    }
}

}  // namespace

BENCHMARK_CAPTURE(AnalyseLargePage, json_form, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnalyseLargePage, parameter_form, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnalyseHostilePage, url_fields, "url=")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnalyseHostilePage, sig_fields, "sig=")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnalyseHostilePage, malformed_bytes, "\xC3")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
