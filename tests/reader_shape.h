// What the worst-shape headers of every reader share: a shape, and the
// pieces documents are made of. The readers' tests read each shape at a
// few MB; readers_bench prints their time at 1, 2 and 4 MB.
#pragma once

#include <functional>
#include <string>

namespace shapes {

struct Shape {
    const char* name;
    // The input's bytes, of at least `bytes` bytes, and what the reader must
    // give for it.
    std::function<std::string(size_t bytes, std::string& expected)> make;
    // The reader run over the input as the program hands it over, and what
    // it gave.
    std::function<std::string(const std::string& input)> read;
    // An input of values the reader does not keep: it holds no more than
    // the text it reads.
    bool keepsLittle = false;
};

// `piece` as often as it takes to reach `bytes`; `count` gets how often.
inline std::string Repeat(const std::string& piece, size_t bytes, size_t& count)
{
    count = (bytes + piece.size() - 1) / piece.size();
    std::string out;
    out.reserve(count * piece.size());
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

inline std::string Count(const char* what, size_t n) { return std::to_string(n) + " " + what; }

}  // namespace shapes
