/*
 * Fuzzes ChooseFormat. The first three input bytes give the kind, the quality index and up to five
 * yes or no answers, and the rest is the stream map. On success, exactly one entry cut from the
 * map must remain, with one matching quality selection. On failure, the map, the host and chosen
 * must be unchanged.
 */
#include <cstdint>
#include <string>

#include "fuzz_checks.h"

namespace {

// Answers Yes or No from the bits the input supplies.
class BitsHost final : public JobHost {
public:
    explicit BitsHost(std::uint8_t answers) : m_answers(answers) {}
    bool Ask(Question question, std::string_view) override {
        // Only Choice questions are answered from the bits; any other question gets No.
        if (question != Question::Choice) return false;
        FuzzCheck(++asked <= 5, "at most five questions in one choice");
        // Answer n is bit n-1 of the third byte. For example, 0b101 answers yes, no, yes.
        return (m_answers >> (asked - 1)) & 1;
    }
    void SetQualitySelection(int index) override {
        ++selections;
        selected = index;
    }
    void Post(unsigned, std::uintptr_t, std::intptr_t) override {}
    // Messages, job rows and folders abort the run, because choosing a format must not ask for
    // them.
    void Tell(std::string_view) override { FuzzCheck(false, "no message"); }
    void AddJobRow(std::string, int) override { FuzzCheck(false, "no row"); }
    void Open(Place, const std::string&) override { FuzzCheck(false, "no folder"); }

    int asked = 0;
    int selections = 0;
    int selected = -1;

private:
    std::uint8_t m_answers;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::int32_t kind = data[0] % 3;                             // video, audio, odd kinds
    // Casting to int8 first makes the remainder range from -8 to 8, so negative indexes and
    // indexes past 6 are reached.
    const std::int32_t index = static_cast<std::int8_t>(data[1]) % 9;  // a few out of range
    BitsHost host(data[2]);
    const std::string original =
        Utf8ToText(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));
    std::string map = original;
    std::int32_t chosen = -1;
    if (ChooseFormat(map, kind, index, &host, chosen)) {
        FuzzCheck(chosen >= 0 && chosen <= 6 && host.selections == 1 && host.selected == chosen,
                  "one selection");
        FuzzCheck(map.find(',') == std::string::npos, "one entry left");
        FuzzCheck(map.size() <= original.size() && original.find(map) != std::string::npos,
                  "entry from the map");
    } else {
        FuzzCheck(map == original && host.selections == 0 && chosen == -1, "nothing changed");
    }
    return 0;
}
