#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The local video site: a real HTTP server on 127.0.0.1 that speaks what the program expects
// of a video site. Used by the tests, the demo and the benchmarks; never part of the product.
//
// Routes:
//   /                       the catalogue, a link to each watch page
//   /watch?v=ID             the watch page of a catalogue video
//   /videoplayback?id=ID&itag=N&...   the media of format N (sample made with ffmpeg at build time)
//   /bytes?size=N           a synthetic body of N bytes (application/octet-stream)
//   /page?size=N            an HTML page of N bytes that holds "video_id" (oversize pages)
//   /raw?hex=...            the given bytes as text/html (bytes that are not UTF-8, zero bytes)
//   /php/update.php         the update reply set by SetUpdateReply (any query)
//   /country                the country reply set by SetCountryReply(ies)
// Faults, as query parameters on any route above (several may be combined):
//   status=403|404|500      answer with that status, the body as usual
//   notype=1 / nolength=1   leave out Content-Type / Content-Length (then chunked)
//   nolastmod=1             leave out Last-Modified (sent by default on media and /bytes)
//   type=TEXT               send TEXT as the Content-Type
//   reset=N                 close the connection after N bytes of the body
//   stall=N                 send N bytes of the body, then nothing until the client goes away
//   rate=N                  send at most N bytes per second
//   redirect=1              answer 302 to the same address without the redirect parameter
//   redirect_to=URL         answer 302 to URL (percent-encoded), e.g. file:///etc/passwd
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
    Server();  // the built-in catalogue; media from the build's sample folder
    explicit Server(std::string mediaDirectory);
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
