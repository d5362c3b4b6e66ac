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
//   /watch?v=ID             the watch page of a catalogue video; with &media=QUERY (encoded as a
//                           query value) QUERY's fault parameters go on every media address
//   /videoplayback?id=ID&itag=N&...   the media of format N (sample made with ffmpeg at build time)
//   /bytes?size=N           a synthetic body of N bytes (application/octet-stream)
//   /page?size=N            an HTML page of N bytes that holds "video_id" (oversize pages);
//                           fill=latin1: padded with "\xE9" and declaring ISO-8859-1,
//                           fill=invalid: padded with "\xFF" (no UTF-8, no charset of its own)
//   /raw?hex=...            the given bytes as text/html (bytes that are not UTF-8, zero bytes)
//   /php/update.php         the update reply set by SetUpdateReply (any query)
//   /country                the country reply set by SetCountryReply(ies)
// Faults, as query parameters on any route above (several may be combined):
//   status=403|404|500      answer with that status, the body as usual
//   notype=1 / nolength=1   leave out Content-Type / Content-Length (then chunked)
//   nolastmod=1             leave out Last-Modified (sent by default on media and /bytes)
//   type=TEXT               send TEXT as the Content-Type
//   reset=N                 close the connection after N bytes of the body
//   abort=N                 send N bytes of the body, then after 200 ms end the connection with a
//                           reset (TCP RST)
//   stall=N                 send N bytes of the body, then nothing until the client goes away
//   rate=N                  send at most N bytes per second
//   trickle=MS              send the body one byte per MS milliseconds
//   trickle_head=MS         send the status line, then one header line per MS milliseconds, never
//                           ending the head, until the client goes away
//   hang=1                  read the request and answer nothing until the client goes away
//   drop=1                  read the request and close the connection without an answer
//   redirect=1              answer 302 to the same address without the redirect parameter
//   redirect_to=URL         answer 302 to URL (percent-encoded), e.g. file:///etc/passwd
//   expire=N                media only: after N requests of the same address, answer 403 with
//                           "<html>Forbidden</html>" as text/html
//   fail_first=K            status, retry_after, reset, abort, stall, hang, drop and partial strike
//   only the first K
//                           requests of this path and query; later ones are answered in full
//   retry_after=S           send "Retry-After: S"
//   norange=1               ignore Range: always the whole body with 200
//   lastmod=TEXT            send TEXT as Last-Modified instead of the fixed date
//   encoding=gzip|deflate|br  compress the body unasked, with Content-Encoding and the compressed
//                           length (a Range then counts compressed bytes); a large /page
//                           compresses to a few KB: a compression bomb
//   partial=A-B             answer 206 with bytes A-B only, whatever Range asked for (or none)
//   html_after=K            after the first K requests of this path and query, answer 200 with
//                           an HTML error page (text/html) instead
//   etag=TEXT               send TEXT as ETag (quotes included; W/"..." for a weak one)
//   change_after=K          after the first K requests of this path and query, another stream of
//                           the same length (bytes from offset 64 on differ), with Last-Modified
//                           "Sun, 02 Mar 2025 12:00:00 GMT" and "-2" added to the ETag's text
//   empty=1                 an empty body (with status=204: no content)
//   closed=1                no Content-Length nor chunks: the body ends where the connection closes
//                           (closed=206: ranged answers only)
//   extra=N                 a 206 carries N bytes past the range its Content-Range names
//   whole=1                 a 206 carries the whole body from its first byte
//   multipart=1             a 206 comes as multipart/byteranges with the asked range as its one
//   part
//                           (extra and whole count their bytes in Content-Length unless closed=1)
//   strict=1                answer 400 when the request target is no URI by the letter (a byte
//                           RFC 3986 does not allow there, a "%" that begins no %XX)
// A Range request ("bytes=N-") gets 206 with Content-Range, unless If-Range names neither the
// reply's Last-Modified nor its strong ETag (a weak one never matches): then the whole body with
// 200. Requests() is the log of what arrived, headers included (Range, If-Range).
//
// Media and /bytes replies carry Last-Modified "Sat, 01 Mar 2025 12:00:00 GMT". Media by format
// code: 0, 5 FLV (FLV1 video, MP3 sound); 34, 35 FLV (H.264, AAC); 18, 22, 37, 38 MP4 (H.264, AAC);
// 43, 44, 45 WebM (VP8, Vorbis); all 44100 Hz. Map entries: JSON form
// "itag=N\u0026url=ADDR\u0026sig=HEX\u0026quality=Q\u0026fallback_host=H", parameter form
// "url=ADDR&sig=HEX&quality=Q&fallback_host=H&itag=N", ADDR being MediaUrl().
//
// Built-in catalogue (/watch?v=ID; JSON map and meta title unless said otherwise):
//   demo                  "Melodrift Demo: Test Tone", codes 34, 18, 43, 5, 22
//   all-json              every code 0 5 18 22 34 35 37 38 43 44 45
//   all-param             every code, parameter map, title element "YouTube - Every Format
//   (parameter map)" both-forms            both map forms in one page (parameter first), code 18
//   title-element         title element "YouTube - Some Title", code 18
//   title-site-last       title element "Some Title - YouTube", code 18
//   broadcast             title element "YouTube - Broadcast Yourself.", code 18
//   unsafe-title          "AC/DC: Back in Black?", codes 18, 5
//   entities              meta title "Rock &amp; Roll &quot;Live&quot; &lt;1969&gt; It&amp;#39;s",
//   code 18 no-title              no title of either form, code 18 unicode-title         "Café
//   Ünïcode 日本 ♫", code 18 hidden-title          ".hidden" (a leading dot), code 18 device-title
//   "CON" (a device name on Windows), code 18 no-video-id           lacks the text "video_id", code
//   18 no-blank              JSON key with no blank after the colon, code 18 no-blank-both as
//   no-blank, plus a parameter map, code 18 no-map                no stream map at all fmt-N only
//   code N, for each N of the ladders (fmt-0 ... fmt-45) media-403, media-404, media-500,
//   media-notype, media-text (type text/plain), media-nolength, media-reset (reset=1000),
//   media-stall (stall=1000), media-slow (rate=20000), media-redirect, media-expired (expire=1):
//   code 18 whose media address carries that fault media-not-video       code 18 whose media
//   redirect to a small web page sent as "video/mp4" numbered-N            "Numbered Video N", code
//   18, for any whole number N of up to 9 digits
//                         (runs of many distinct titles)
// /page?size=N begins like the demo watch page (so it analyses), padded with a comment.
// /php/update.php answers "6|2|BASE/" until SetUpdateReply; /country answers "us" until set.
namespace demosite {

enum class MapForm { Json, Parameter, Both, None };
enum class TitleForm { Meta, TitleElement, None };

struct Video {
    std::string id;     // /watch?v=ID
    std::string title;  // as written into the page (HTML entities allowed)
    TitleForm titleForm = TitleForm::Meta;
    MapForm mapForm = MapForm::Json;
    std::vector<int> formats;  // format codes offered, in map order
    bool hasVideoId = true;    // false: the page lacks the text "video_id"
    std::string mediaQuery;    // extra query appended to every media address (faults)
    std::string extraPage;     // raw text appended to the page body
    bool jsonKeyBlank = true;  // false: no blank between the JSON key's colon and its value
};

// The body of /bytes: the 8-byte word at offset 8*j holds j, little-endian, so any byte that
// lands at a wrong offset shows.
unsigned char SyntheticByte(std::uint64_t offset);
void FillSynthetic(std::uint64_t offset, char* out, std::size_t length);

// Sample media of a format code: file name in the media folder and its Content-Type;
// empty for a code the site does not serve.
std::string SampleFileName(int formatCode);
std::string SampleContentType(int formatCode);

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

    bool Start(int port = 0);  // 127.0.0.1 only; 0 = any free port; once per object
    void Stop();
    int Port() const;
    std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
    std::string WatchUrl(const std::string& id) const;
    std::string MediaUrl(const std::string& id, int formatCode) const;  // as put into the maps

    void AddVideo(Video video);  // adds or replaces by id
    const std::vector<Video>& Catalogue() const;

    void SetUpdateReply(std::string body);                    // /php/update.php
    void SetCountryReply(std::string body);                   // /country
    void SetCountryReplies(std::vector<std::string> bodies);  // one per request, last repeats

    int ConnectionCount() const;
    std::vector<RecordedRequest> Requests() const;
    void ClearRecord();  // forgets the recorded requests and sets the connection count to 0

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace demosite
