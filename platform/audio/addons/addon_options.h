// Option texts of the encoder add-ons: words separated by blanks, read as
// settings and never run. Shared by the MP3 and Ogg add-ons.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace velmora_addon {

inline std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// A whole decimal integer in [low, high]; false otherwise.
inline bool Number(const std::string& word, long low, long high, long* value)
{
    if (word.empty() || word.size() > 9)
        return false;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high)
        return false;
    *value = v;
    return true;
}

}  // namespace velmora_addon
