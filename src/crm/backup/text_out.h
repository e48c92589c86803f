// The export document's text as it is written: a growing buffer with the
// JSON pieces the export needs, each written as nlohmann::json's compact
// dump writes it (so the document keeps its bytes), and the hand-over of the
// whole text as one string without the buffer and the string ever holding it
// twice. Large buffers ask for 2 MiB pages where the system offers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vt::crm::backup {

class TextOut {
public:
    TextOut() = default;
    ~TextOut();
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    void append(std::string_view s) {
        if (cap_ - size_ < s.size()) grow(s.size());
        std::memcpy(data_ + size_, s.data(), s.size());
        size_ += s.size();
    }
    void push(char c) {
        if (cap_ == size_) grow(1);
        data_[size_++] = c;
    }

    // A JSON integer.
    void integer(std::int64_t v);
    // A JSON number; null for a value that is not finite.
    void floating(double v);
    // A JSON string of the bytes: quotes, backslashes and control characters
    // escaped, other characters as they are; bytes that are not valid UTF-8
    // become U+FFFD as store::lossy_utf8 replaces them.
    void text(std::string_view bytes);

    std::size_t size() const { return size_; }

    // The whole text; the buffer is given back piece by piece as it is
    // copied, and is empty afterwards.
    std::string take();

private:
    void grow(std::size_t more);
    // Escapes valid UTF-8; false (nothing kept) at the first invalid byte.
    bool escaped(std::string_view bytes);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};

}  // namespace vt::crm::backup
