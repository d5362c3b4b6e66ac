#include <algorithm>

#include "platform/process.h"

namespace platform {

void ChildProcess::Keep(const char* data, std::size_t size) {
    const std::size_t room = kOutputLimit - std::min(kOutputLimit, m_output.size());
    m_output.append(data, std::min(room, size));
    m_outputTail.append(data, size);
    // Cut now and then rather than on every piece, so that keeping the tail costs no more than
    // reading it.
    if (m_outputTail.size() > 2 * kOutputTailLimit)
        m_outputTail.erase(0, m_outputTail.size() - kOutputTailLimit);
}

void ChildProcess::TrimTail() {
    if (m_outputTail.size() > kOutputTailLimit)
        m_outputTail.erase(0, m_outputTail.size() - kOutputTailLimit);
}

}  // namespace platform
