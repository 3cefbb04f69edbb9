// MD5 digest (RFC 1321), for the FLAC stream's audio signature. Portable;
// not for anything that needs a secure hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::dsp {

class Md5 {
public:
    Md5() { Reset(); }
    void Reset();
    void Update(const void* data, size_t bytes);
    // The digest of everything updated so far; the object may keep updating.
    void Digest(uint8_t out[16]) const;

private:
    void Block(const uint8_t* p);
    uint32_t state_[4];
    uint64_t length_ = 0;  // bytes
    uint8_t pending_[64];
    size_t pendingBytes_ = 0;
};

}  // namespace velmora::dsp
