/*
 * Compares the current watch-page analysis with an older reading of the map kept in this file. The
 * pages are each built-in catalogue page, a variant with the map as the last value of its object,
 * and every file of a corpus directory, each tried for both kinds and quality indexes 0..6. Where
 * the older reading let page text into the address, the current one must not. Everywhere else, the
 * result, quality and address must match.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/text_util.h"
#include "tests/support/silent_host.h"
#include "tools/demosite/catalogue.h"
#include "tools/demosite/watch_page.h"

// The map once ran from its marker to the next marker of its form or the end of the page. Where
// that reading gave the address the page meant, the map that ends with its value must give the
// very same result; this keeps the old reading here, for comparison only.
namespace {

using analysis_detail::FindText;

// Only what both readings share: whether a stream was found, the quality index after any fallback,
// and the media address.
struct Outcome {
    int result = kAnalyseNoStream;
    std::int32_t quality = 0;
    std::string address;
    bool operator==(const Outcome&) const = default;
};

// The text after the marker up to its next occurrence or the page's end; empty when the marker is
// absent.
std::string_view TextAfter(std::string_view page, std::string_view marker) {
    const std::size_t found = FindText(page, marker);
    if (found == std::string_view::npos) return {};
    const std::string_view rest = page.substr(found + marker.size());
    return rest.substr(0, FindText(rest, marker));
}

// The older reading requires "video_id", then prefers the JSON form, dropping backslashes and
// turning "u0026" into '&'. Failing that, it URL-decodes the text after the parameter marker. A
// missing map or a failed choice leaves the result as none, with the quality asked for.
Outcome ReadToTheNextMarker(std::string_view pageBytes, int kind, int quality) {
    const std::string page = Utf8ToText(pageBytes);
    Outcome outcome;
    outcome.quality = quality;
    if (FindText(page, "video_id") == std::string_view::npos) return outcome;
    std::string map;
    const std::string_view jsonMarker = "\"url_encoded_fmt_stream_map\": \"";
    const std::string_view parameterMarker = "url_encoded_fmt_stream_map=";
    if (FindText(page, jsonMarker) != std::string_view::npos) {
        for (const char c : TextAfter(page, jsonMarker)) {
            if (c != '\\') map += c;
        }
        analysis_detail::ReplaceAll(map, "u0026", "&");
    } else if (FindText(page, parameterMarker) != std::string_view::npos) {
        map = analysis_detail::UrlDecodeText(TextAfter(page, parameterMarker), true);
    } else {
        return outcome;
    }
    testsupport::SilentHost host;
    std::int32_t chosen = 0;
    if (!ChooseFormat(map, kind, quality, &host, chosen)) return outcome;
    // After a successful choice the map holds one entry, which supplies the address; quality
    // becomes the index ChooseFormat settled on.
    outcome.address = MediaAddressFromEntry(map);
    outcome.quality = chosen;
    outcome.result = kAnalyseStreamAndTitle;
    return outcome;
}

// The old reading failed where page text that follows the map reached the address.
bool PageTextInAddress(const std::string& address) {
    // Quotes, angle brackets, braces and white space never belong in a correctly read address, so
    // any of them shows that page text was swallowed.
    return address.find_first_of("\"'<>{} \t\r\n") != std::string::npos;
}

Outcome ReadNow(std::string_view page, int kind, int quality) {
    testsupport::SilentHost host;
    Outcome outcome;
    outcome.quality = quality;
    std::string extension, title;
    std::uint64_t length = 0;
    // Every address is reported as a one-byte MP4, so the outcome rests only on the page and the
    // choice, with no network involved.
    const MediaHeaderQuery query = [](const std::string&, std::uint64_t& size, std::string& type) {
        size = 1;
        type = "video/mp4";
        return true;
    };
    const int result = AnalyseWatchPage(page, kind, outcome.quality, &host, query, outcome.address,
                                        extension, title, length);
    // Any result other than none counts as stream and title, the only two outcomes the older
    // reading can give.
    outcome.result = result == kAnalyseNoStream ? kAnalyseNoStream : kAnalyseStreamAndTitle;
    return outcome;
}

std::vector<std::pair<std::string, std::string>> Pages() {
    std::vector<std::pair<std::string, std::string>> pages;
    for (const demosite::Video& video : demosite::BuiltInCatalogue()) {
        pages.emplace_back("catalogue " + video.id,
                           demosite::RenderWatchPage(video, "http://127.0.0.1:8080"));
    }
    // The demo video with its JSON map as the last value of its object, as some pages have it.
    std::string last =
        demosite::RenderWatchPage(demosite::BuiltInCatalogue().front(), "http://127.0.0.1:8080");
    // Removes everything between the map's closing quote, kept by the +1, and the "}}" that ends
    // the object, leaving the map as the object's last value. The variant is left out when either
    // mark is missing.
    const std::size_t after = last.find("\", \"length_seconds\"");
    const std::size_t close = last.find("}}", after);
    if (after != std::string::npos && close != std::string::npos) {
        pages.emplace_back("demo, map last in its object",
                           last.erase(after + 1, close - after - 1));
    }
    // The corpus directory comes from a build-time definition, and each file is read whole as
    // bytes.
    for (const auto& file : std::filesystem::directory_iterator(MELODRIFT_WATCH_PAGE_CORPUS)) {
        std::ifstream in(file.path(), std::ios::binary);
        pages.emplace_back("corpus " + file.path().filename().string(),
                           std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return pages;
}

TEST(StreamMapEnd, EveryPageTheOldReadingServedGivesTheSameResult) {
    int compared = 0;
    int mended = 0;
    for (const auto& [name, page] : Pages()) {
        for (const int kind : {0, 1}) {
            for (int quality = 0; quality <= 6; ++quality) {
                SCOPED_TRACE(name + " kind " + std::to_string(kind) + " quality " +
                             std::to_string(quality));
                const Outcome before = ReadToTheNextMarker(page, kind, quality);
                const Outcome now = ReadNow(page, kind, quality);
                // Cases the older reading got wrong are counted as mended and checked only for the
                // absence of page text.
                if (PageTextInAddress(before.address)) {
                    ++mended;
                    EXPECT_FALSE(PageTextInAddress(now.address)) << now.address;
                    continue;
                }
                ++compared;
                EXPECT_EQ(now.result, before.result);
                EXPECT_EQ(now.quality, before.quality);
                EXPECT_EQ(now.address, before.address);
            }
        }
    }
    // At least one reading must have been compared, so a page set on which every reading was
    // mended cannot pass.
    EXPECT_GT(compared, 0);
    std::cout << compared << " readings compared, " << mended << " mended\n";
}

}  // namespace
