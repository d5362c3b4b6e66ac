/*
 * Assembles the site's video records: a fixed list of hand-made pages, one single-format page per
 * code in everyCode, and one page per media fault query. On request it also builds a numbered
 * video from its id. Each record starts from Make, which fills id, title, title form, map form and
 * format codes and leaves the other fields at their defaults. The variants for a missing video id,
 * a missing blank after the JSON colon, or faulty media change one more field before the record is
 * stored. Format codes keep the order given, which is the order the page's map lists them.
 */
#include "tools/demosite/catalogue.h"

#include <algorithm>
#include <string_view>

namespace demosite {
namespace {

Video Make(std::string id, std::string title, TitleForm titleForm, MapForm mapForm,
           std::vector<int> formats) {
    Video video;
    video.id = std::move(id);
    video.title = std::move(title);
    video.titleForm = titleForm;
    video.mapForm = mapForm;
    video.formats = std::move(formats);
    return video;
}

}  // namespace

// The ids and what each one is for are listed in demosite.h; keep the two in step.
std::vector<Video> BuiltInCatalogue() {
    // The loop below also walks this list, so each code here appears in both all-format pages and
    // gets its own fmt-N page.
    const std::vector<int> everyCode = {0, 5, 18, 22, 34, 35, 37, 38, 43, 44, 45};
    std::vector<Video> videos;

    videos.push_back(Make("demo", "Melodrift Demo: Test Tone", TitleForm::Meta, MapForm::Json,
                          {34, 18, 43, 5, 22}));
    videos.push_back(
        Make("all-json", "Every Format (JSON map)", TitleForm::Meta, MapForm::Json, everyCode));
    videos.push_back(Make("all-param", "YouTube - Every Format (parameter map)",
                          TitleForm::TitleElement, MapForm::Parameter, everyCode));
    videos.push_back(Make("both-forms", "Both Map Forms", TitleForm::Meta, MapForm::Both, {18}));
    videos.push_back(Make("title-element", "YouTube - Some Title", TitleForm::TitleElement,
                          MapForm::Json, {18}));
    videos.push_back(Make("title-site-last", "Some Title - YouTube", TitleForm::TitleElement,
                          MapForm::Json, {18}));
    videos.push_back(Make("broadcast", "YouTube - Broadcast Yourself.", TitleForm::TitleElement,
                          MapForm::Json, {18}));
    videos.push_back(
        Make("unsafe-title", "AC/DC: Back in Black?", TitleForm::Meta, MapForm::Json, {18, 5}));
    // The title is stored already escaped. Decoding its entities once still leaves "&#39;" in the
    // text, because its ampersand was escaped too.
    videos.push_back(Make("entities", "Rock &amp; Roll &quot;Live&quot; &lt;1969&gt; It&amp;#39;s",
                          TitleForm::Meta, MapForm::Json, {18}));
    // An empty title with TitleForm::None gives a page that carries neither title form.
    videos.push_back(Make("no-title", "", TitleForm::None, MapForm::Json, {18}));
    // A title outside every single-byte code page, for file names on Windows.
    videos.push_back(
        Make("unicode-title", "Café Ünïcode 日本 ♫", TitleForm::Meta, MapForm::Json, {18}));
    // Titles that would name a hidden file, and a device on Windows.
    videos.push_back(Make("hidden-title", ".hidden", TitleForm::Meta, MapForm::Json, {18}));
    videos.push_back(Make("device-title", "CON", TitleForm::Meta, MapForm::Json, {18}));
    {
        // Make sets only the common fields, so the record is copied into a local, altered, and
        // then stored.
        Video video = Make("no-video-id", "No Video Id", TitleForm::Meta, MapForm::Json, {18});
        video.hasVideoId = false;
        videos.push_back(video);
    }
    {
        Video video =
            Make("no-blank", "No Blank After Colon", TitleForm::Meta, MapForm::Json, {18});
        video.jsonKeyBlank = false;
        videos.push_back(video);
    }
    {
        Video video = Make("no-blank-both", "No Blank, Parameter Map Too", TitleForm::Meta,
                           MapForm::Both, {18});
        video.jsonKeyBlank = false;
        videos.push_back(video);
    }
    // An empty format list together with MapForm::None gives a page that offers no stream at all.
    videos.push_back(Make("no-map", "No Stream Map", TitleForm::Meta, MapForm::None, {}));
    for (int code : everyCode) {
        // Example: code 22 gives the id "fmt-22" with the title "Format 22", offering only code
        // 22.
        videos.push_back(Make("fmt-" + std::to_string(code), "Format " + std::to_string(code),
                              TitleForm::Meta, MapForm::Json, {code}));
    }
    struct MediaFault {
        const char* id;
        const char* query;
    };
    // Each fault becomes a code-18 video whose id names the fault and whose title carries the
    // query, e.g. "Media Fault status=403". The query is stored as mediaQuery, which goes onto
    // every media address of that video.
    for (const MediaFault& fault :
         {MediaFault{"media-403", "status=403"}, MediaFault{"media-404", "status=404"},
          MediaFault{"media-500", "status=500"}, MediaFault{"media-notype", "notype=1"},
          MediaFault{"media-text", "type=text%2Fplain"}, MediaFault{"media-nolength", "nolength=1"},
          MediaFault{"media-reset", "reset=1000"}, MediaFault{"media-stall", "stall=1000"},
          MediaFault{"media-slow", "rate=20000"}, MediaFault{"media-redirect", "redirect=1"},
          MediaFault{"media-expired", "expire=1"}}) {
        Video video = Make(fault.id, std::string("Media Fault ") + fault.query, TitleForm::Meta,
                           MapForm::Json, {18});
        video.mediaQuery = fault.query;
        videos.push_back(video);
    }
    {
        // Media that redirect to a web page served as "video/mp4": no video, whatever its type
        // says.
        Video video = Make("media-not-video", "Not A Video", TitleForm::Meta, MapForm::Json, {18});
        // The whole value is percent-encoded once as the redirect target, so %2F, %3F, %3D and %26
        // become the path and query of a /raw address. The type is encoded twice (%252F), so it
        // reaches /raw still encoded as video%2Fmp4.
        video.mediaQuery =
            "redirect_to=%2Fraw%3Fhex%3D"
            "3c68746d6c3e3c626f64793e5369676e20696e20746f20676f206f6e207761746368696e673c2f626f6479"
            "3e3c2f68746d6c3e"
            "%26type%3Dvideo%252Fmp4";
        videos.push_back(video);
    }
    return videos;
}

std::optional<Video> NumberedVideo(const std::string& id) {
    constexpr std::string_view kPrefix = "numbered-";
    const std::string_view number =
        std::string_view(id).substr(std::min(id.size(), kPrefix.size()));
    // The position passed to substr is clamped to id.size(), so an id shorter than the prefix
    // yields an empty view instead of an exception, and the prefix check then rejects it. Example:
    // "numbered-42" passes, while "numbered-", "numbered-4a" and any ten-digit number yield no
    // video. Leading zeros stay in the title.
    if (!id.starts_with(kPrefix) || number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return Make(id, "Numbered Video " + std::string(number), TitleForm::Meta, MapForm::Json, {18});
}

}  // namespace demosite
