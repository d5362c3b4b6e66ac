#include "analysis/analysis.h"

bool StartsAsStream(std::string_view firstBytes, std::string_view extension) {
    if (extension == ".flv") return firstBytes.starts_with("FLV");
    if (extension == ".mkv") return firstBytes.starts_with("\x1A\x45\xDF\xA3");  // the EBML header
    if (extension == ".mp4") {
        // An MP4 is a row of boxes, each a 32-bit size and a four-letter type; these are the
        // types a file may begin with, fragmented streams (a segment index, a fragment, an
        // extension box) included.
        if (firstBytes.size() < 8) return false;
        const std::string_view type = firstBytes.substr(4, 4);
        for (const std::string_view first : {"ftyp", "styp", "moov", "mdat", "free", "skip", "wide",
                                             "pnot", "sidx", "moof", "uuid"}) {
            if (type == first) return true;
        }
        return false;
    }
    return false;
}
