#include "presenters/job_end_notice.h"

#include <array>

#include "app/prompter.h"
#include "jobs/download_job.h"
#include "platform/file_system.h"

namespace {

// White space beyond ASCII, in UTF-8: next line, no-break space, the Unicode space separators,
// and the line and paragraph separators.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// The length of the white space that text begins with, 0 when it begins otherwise.
std::size_t SpaceAt(std::string_view text) {
    const char c = text.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (const std::string_view space : kWideSpaces)
        if (text.starts_with(space)) return space.size();
    return 0;
}

std::string FileName(const std::string& path) {
    return platform::PathToUtf8(platform::PathFromUtf8(path).filename());
}

std::string FolderOf(const std::string& path) {
    return platform::PathToUtf8(platform::PathFromUtf8(platform::AbsolutePath(path)).parent_path());
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string line;
    bool spaceBefore = false;
    while (!text.empty()) {
        if (const std::size_t space = SpaceAt(text)) {
            spaceBefore = !line.empty();
            text.remove_prefix(space);
            continue;
        }
        if (spaceBefore) line += ' ';
        spaceBefore = false;
        line += text.front();
        text.remove_prefix(1);
    }
    return line;
}

std::string WithCause(std::string_view cause, std::string_view lastWord) {
    std::string text = OneLine(cause);
    if (text.empty()) return std::string(lastWord);
    if (!text.ends_with('.')) text += '.';
    if (!lastWord.empty()) text += ' ';
    return text += lastWord;
}

JobEndNotice NoticeFor(const DownloadJobOutcome& outcome, std::string_view cause) {
    // Titles come from web pages: one line, whatever breaks they carry.
    std::string named = OneLine(outcome.title);
    if (named.empty()) named = OneLine(outcome.address);
    if (named.empty()) named = kPromptCaption;

    JobEndNotice notice;
    notice.summary = named;
    const bool hasFile = !outcome.files.empty();
    switch (outcome.end) {
        case JobEnd::Completed:
            notice.body = hasFile ? "Saved: " + FileName(outcome.files.front()) : "Saved";
            notice.category = "transfer.complete";
            break;
        case JobEnd::ConversionFailed:
            notice.body = "Conversion failed: " + named;
            if (hasFile) notice.body += "\nThe video is kept: " + FileName(outcome.files.front());
            notice.category = "transfer.error";
            notice.failed = true;
            break;
        case JobEnd::Canceled:
            notice.body = "Download canceled: " + named;
            notice.category = "transfer";
            break;
        case JobEnd::Failed:
            notice.body = "Download failed: " + named;
            // The job's own word says why, unless it says no more than the first line.
            if (const std::string why = WithCause(cause, outcome.lastWord);
                !why.empty() && why != "Download failed.")
                notice.body += "\n" + why;
            notice.category = "transfer.error";
            notice.failed = true;
            break;
    }
    // A file that was kept is worth a look at its folder, converted or not.
    if (hasFile && (outcome.end == JobEnd::Completed || outcome.end == JobEnd::ConversionFailed))
        notice.folder = FolderOf(outcome.files.front());
    return notice;
}
