// FLAC encoder: turns integer PCM into a FLAC stream (fixed block size,
// constant, verbatim, fixed and LPC subframes, partitioned Rice residuals,
// stereo decorrelation, STREAMINFO with the MD5 of the audio).
//
// The caller owns the bytes: Header() goes first, each EncodeFrame() result
// follows it, and once the frame's bytes are safely stored CommitFrame()
// counts it into STREAMINFO. After the last frame Header() gives the final
// header, the same size as the first, to write over it. A frame that could
// not be stored is simply never committed, so the header always describes
// exactly the frames that made it into the file.
//
// Portable, no allocation after Configure; one object per stream, not
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "md5.h"

namespace velmora::dsp {

struct FlacConfig {
    int sampleRate = 44100;  // 1..655350 Hz
    int channels = 2;        // 1..8
    int bitsPerSample = 16;  // 8..24
    int blockSize = 4096;    // 16..16384 frames per frame
    int maxLpcOrder = 8;     // 0 (fixed predictors only)..12
};

class FlacEncoder {
public:
    static constexpr int kMaxPartitionOrder = 8;
    static constexpr int kMaxLpcOrder = 12;

    // False for values outside the ranges above.
    bool Configure(const FlacConfig& config);
    const FlacConfig& Config() const { return config_; }

    // "fLaC" and the STREAMINFO block (42 bytes), describing the frames
    // committed so far.
    std::vector<uint8_t> Header() const;
    static constexpr size_t kHeaderBytes = 42;

    // Encodes one frame of `frames` interleaved samples (1..blockSize; only
    // the stream's last frame may be shorter than blockSize). Samples must
    // fit bitsPerSample. Replaces *out with the frame's bytes.
    void EncodeFrame(const int32_t* interleaved, int frames, std::vector<uint8_t>* out);
    // The last encoded frame reached the file: count it and its audio.
    void CommitFrame();

    uint64_t CommittedSamples() const { return totalSamples_; }

private:
    // How one channel of a frame is coded.
    struct Subframe {
        enum Kind { kConstant, kVerbatim, kFixed, kLpc } kind = kVerbatim;
        int order = 0;
        int wasted = 0;  // low bits zero in every sample, left out
        int precision = 0;
        int shift = 0;
        int32_t coefs[kMaxLpcOrder] = {};
        int partitionOrder = 0;
        bool fiveBitParams = false;
        int params[1 << kMaxPartitionOrder] = {};
        uint64_t bits = 0;                  // size, at most what is written
        const int32_t* residual = nullptr;  // fixed and LPC: the residuals from `order` on
    };
    class BitWriter;
    // The frame (flac_encoder.cpp).
    void SplitChannels(const int32_t* interleaved, int n);
    int ChooseStereo(int n, Subframe chosen[2]);
    // How each subframe is coded (flac_prediction.cpp). slot (0..3) picks
    // the residual buffers the choice keeps its residuals in.
    void SizeAnalysis(size_t blockSize);
    void ChooseSubframe(const int32_t* x, int n, int bps, int slot, Subframe* best);
    uint64_t FixedCandidate(const int32_t* y, int n, int ebps, int wasted, uint64_t headerBits, int slot,
                            Subframe* lead);
    void LpcCandidates(const int32_t* y, int n, int ebps, int wasted, uint64_t headerBits, uint32_t maxAbs, int slot,
                       Subframe* lead, uint64_t* leadBits);
    int LinearPredictors(const int32_t* y, int n, int maxOrder, double (*coefs)[kMaxLpcOrder], double* err);
    // The bits written (flac_bitstream.cpp).
    void WriteFrameHeader(BitWriter& w, int n, int assignment);
    void WriteSubframe(BitWriter& w, const Subframe& s, const int32_t* x, int n, int bps);
    void EndFrame(BitWriter& w, std::vector<uint8_t>* out);

    FlacConfig config_;
    Md5 md5_;
    uint64_t totalSamples_ = 0;
    uint64_t frameNumber_ = 0;
    uint32_t minFrameBytes_ = 0;
    uint32_t maxFrameBytes_ = 0;
    // The frame waiting for CommitFrame.
    int pendingFrames_ = 0;
    size_t pendingBytes_ = 0;
    std::vector<uint8_t> pendingAudio_;  // little-endian samples for the MD5

    // Work space, sized by Configure.
    std::vector<int32_t> channel_[4];    // L, R (or channels 0..n-1), mid, side
    std::vector<int32_t> extra_;         // channels 2..7 when more than two
    std::vector<int32_t> residuals_[8];  // per slot: the leading candidate's and the next one's
    std::vector<double> window_;         // for a whole block
    std::vector<double> windowed_;
    std::vector<uint64_t> partitionSums_;
    std::vector<int32_t> shifted_;  // samples without their wasted bits
    Subframe candidates_[4];
    Subframe leading_;  // ChooseSubframe's best fixed or LPC candidate so far
};

}  // namespace velmora::dsp
