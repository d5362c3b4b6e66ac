/*
 * Wraps libcurl's easy interface in a blocking test client. Fetch makes one handle per request,
 * and Configure points both the body and header callbacks at the same Fetched record. After the
 * transfer, Fetch copies curl's result code and the HTTP status into that record. GlobalInit runs
 * curl's global setup once per process, before any handle exists. FetchTwiceOnOneHandle keeps a
 * single handle across two URLs so the second request can reuse the connection, and it returns
 * nothing it received.
 */
#include "http_get.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace demosite_test {
namespace {

void GlobalInit() {
    static std::once_flag once;
    // call_once runs the global init exactly once even when several threads arrive together, and
    // it must come before any curl_easy_init below.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Fetched*>(user)->body.append(data, size * count);
    // Returning the full byte count tells curl the chunk was taken; any smaller number makes curl
    // abort the transfer.
    return size * count;
}

// curl calls this once per header line, status line included, so each line is parsed on its own.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* fetched = static_cast<Fetched*>(user);
    std::string line(data, size * count);
    const auto colon = line.find(':');
    if (line.starts_with("HTTP/")) {
        // A new status line starts a new response, so only the headers of the last response in the
        // transfer survive.
        fetched->headers.clear();
    } else if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        const auto last = value.find_last_not_of(" \t\r\n");
        // A value of only spaces or tabs is stored empty. Otherwise leading blanks and trailing
        // blanks plus the line ending are cut, so "Content-Length:  7\r\n" gives "7".
        fetched->headers[name] =
            first == std::string::npos ? "" : value.substr(first, last - first + 1);
    }
    return size * count;
}

void Configure(CURL* curl, const std::string& url, Fetched& fetched) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &fetched);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy string turns proxy use off in curl, including proxies named in environment
    // variables, so requests go straight to the given host.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
}

}  // namespace

Fetched Fetch(const std::string& url, const FetchOptions& options) {
    GlobalInit();
    Fetched fetched;
    CURL* curl = curl_easy_init();
    Configure(curl, url, fetched);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    if (options.head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // As a plain range, so that a whole body in answer is handed out rather than refused.
    const std::string range = std::to_string(options.resumeFrom) + "-";
    // The default of -1 sends no Range. ResumeFrom(123457) sends "bytes=123457-".
    if (options.resumeFrom >= 0) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    if (!options.userAgent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_slist* headers = nullptr;
    if (!options.extraHeader.empty())
        headers = curl_slist_append(headers, options.extraHeader.c_str());
    // The list is still needed during the transfer, which is why it is freed only after cleanup at
    // the end.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    fetched.error = curl_easy_perform(curl);
    // If no response arrived, the status stays 0 and the error field holds curl's failure code.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return fetched;
}

void FetchTwiceOnOneHandle(const std::string& first, const std::string& second) {
    GlobalInit();
    Fetched fetched;
    CURL* curl = curl_easy_init();
    Configure(curl, first, fetched);
    curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_URL, second.c_str());
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
}

}  // namespace demosite_test
