/*
 * Declares what one transfer yields and how a request is described. Fetched gathers curl's result
 * code, the HTTP status, the headers and the body. FetchOptions is filled by chained setters, each
 * returning the same object, as in FetchOptions().Head().Timeout(500), and is then passed to
 * Fetch.
 */
#pragma once

#include <curl/curl.h>

#include <map>
#include <string>

namespace demosite_test {

struct Fetched {
    CURLcode error = CURLE_OK;
    long status = 0;
    std::map<std::string, std::string> headers;  // names in lower case, last one wins
    std::string body;

    bool Has(const std::string& name) const { return headers.count(name) != 0; }
    // Keys are stored lower-cased, so callers must ask in lower case. A missing header and an
    // empty one both give "", and only Has tells them apart.
    std::string Header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

struct FetchOptions {
    bool head = false;
    long timeoutMs = 20000;
    // A negative value means no Range header; 0 or more asks for the body from that byte on.
    curl_off_t resumeFrom = -1;
    std::string userAgent;
    std::string extraHeader;

    FetchOptions& Head() {
        head = true;
        return *this;
    }
    FetchOptions& Timeout(long ms) {
        timeoutMs = ms;
        return *this;
    }
    FetchOptions& ResumeFrom(curl_off_t offset) {
        resumeFrom = offset;
        return *this;
    }
    FetchOptions& Agent(std::string agent) {
        userAgent = std::move(agent);
        return *this;
    }
    FetchOptions& With(std::string header) {
        extraHeader = std::move(header);
        return *this;
    }
};

Fetched Fetch(const std::string& url, const FetchOptions& options = {});
// Several requests over one handle, so that curl reuses the connection.
void FetchTwiceOnOneHandle(const std::string& first, const std::string& second);

}  // namespace demosite_test
