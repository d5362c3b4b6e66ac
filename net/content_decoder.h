#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

// Undoes a Content-Encoding of gzip or deflate piece by piece, and tells whether the coded
// stream reached its proper end (the gzip trailer, the end of the deflate data). A transport
// that decodes by itself cannot tell a compressed body cut short from a whole one when the
// connection's end is all that ends it; this can.
class ContentDecoder {
public:
    enum class Result { Ok, BadData, SinkFailed };
    // Takes each decoded piece; false stops the decoding (a write that failed).
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    // nullptr for a coding it cannot undo (anything but gzip, x-gzip and deflate).
    static std::unique_ptr<ContentDecoder> For(std::string_view contentEncoding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // BadData for bytes that are no such coding, or that follow the coded stream's end.
    Result Decode(const char* data, std::size_t size, const Sink& sink);
    // True once the coded stream ended where its format says it ends.
    bool Ended() const;

    struct State;

private:
    explicit ContentDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
