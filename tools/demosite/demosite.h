#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The local video site: a real HTTP server on 127.0.0.1 that speaks what the program expects
// of a video site. Used by the tests, the demo and the benchmarks; never part of the product.
namespace demosite {

enum class MapForm { Json, Parameter, Both, None };
enum class TitleForm { Meta, TitleElement, None };

struct Video {
    std::string id;                  // /watch?v=ID
    std::string title;               // as written into the page (HTML entities allowed)
    TitleForm titleForm = TitleForm::Meta;
    MapForm mapForm = MapForm::Json;
    std::vector<int> formats;        // format codes offered, in map order
    bool hasVideoId = true;          // false: the page lacks the text "video_id"
    std::string mediaQuery;          // extra query appended to every media address (faults)
    std::string extraPage;           // raw text appended to the page body
};

struct RecordedRequest {
    std::string method;
    std::string target;                                        // path and query
    std::vector<std::pair<std::string, std::string>> headers;  // as received
};

class Server {
public:
    Server();  // the built-in catalogue
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Start(int port = 0);  // 127.0.0.1 only; 0 = any free port
    void Stop();
    int Port() const;
    std::string BaseUrl() const;                      // "http://127.0.0.1:PORT"
    std::string WatchUrl(const std::string& id) const;

    void AddVideo(Video video);                       // adds or replaces by id
    const std::vector<Video>& Catalogue() const;

    void SetUpdateReply(std::string body);            // /php/update.php
    void SetCountryReply(std::string body);           // /country
    void SetCountryReplies(std::vector<std::string> bodies);  // one per request, last repeats

    int ConnectionCount() const;
    std::vector<RecordedRequest> Requests() const;
    void ClearRecord();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace demosite
