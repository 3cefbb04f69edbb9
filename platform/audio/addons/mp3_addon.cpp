// The MP3 encoder add-on (lib\velmora_mp3.dll): LAME behind the engine's
// add-on table. Options: "--preset cbr N" or "-b N" (constant N kbps),
// "-V N" (variable, quality 0..9), "-q N" (algorithm quality 0..9).
#include <lame.h>

#include <vector>

#include "addon_options.h"
#include "platform/audio/encoder_addon_api.h"

namespace {

using velmora_addon::Number;
using velmora_addon::Words;

// The state of one encoder: lame is owned here and freed only in Close, channels chooses the
// interleaved or the single-buffer encode call, and out is a scratch buffer resized before each
// encode or flush and reused.
struct Mp3State {
    lame_global_flags* lame = nullptr;
    int channels = 2;
    std::vector<unsigned char> out;
};

// Each option word takes the next word as its number; an unknown word, a missing number or one out
// of range makes the whole text fail, so Open reports bad options. Later options override earlier
// ones: "-b 192 -V 2" ends in variable bitrate at quality 2.
bool ReadOptions(lame_global_flags* lame, const char* options)
{
    std::vector<std::string> w = Words(options);
    for (size_t i = 0; i < w.size(); ++i) {
        long v = 0;
        // Steps i onto the value word only when one exists, so the loop resumes after it.
        auto next = [&](long low, long high) { return i + 1 < w.size() && Number(w[++i], low, high, &v); };
        // "--preset" not followed by "cbr" matches no branch and fails.
        if (w[i] == "--preset" && i + 1 < w.size() && w[i + 1] == "cbr") {
            ++i;
            if (!next(8, 320))
                return false;
            lame_set_VBR(lame, vbr_off);
            lame_set_brate(lame, int(v));
        } else if (w[i] == "-b") {
            if (!next(8, 320))
                return false;
            lame_set_VBR(lame, vbr_off);
            lame_set_brate(lame, int(v));
        } else if (w[i] == "-V") {
            if (!next(0, 9))
                return false;
            lame_set_VBR(lame, vbr_default);
            lame_set_VBR_quality(lame, float(v));
        } else if (w[i] == "-q") {
            if (!next(0, 9))
                return false;
            lame_set_quality(lame, int(v));
        } else {
            return false;
        }
    }
    return true;
}

void* Open(const char* options, int rate, int channels, int* error)
{
    // Checked before anything is allocated; LAME here takes mono or stereo only.
    if (channels < 1 || channels > 2 || rate < 8000 || rate > 192000) {
        *error = VELMORA_ADDON_BAD_FORMAT;
        return nullptr;
    }
    auto* s = new (std::nothrow) Mp3State;
    // When lame_init fails, s->lame is still null and only the state is deleted.
    if (!s || !(s->lame = lame_init())) {
        delete s;
        *error = VELMORA_ADDON_NO_MEMORY;
        return nullptr;
    }
    s->channels = channels;
    lame_set_in_samplerate(s->lame, rate);
    lame_set_num_channels(s->lame, channels);
    lame_set_mode(s->lame, channels == 1 ? MONO : JOINT_STEREO);
    // 128 kbps constant bitrate stands unless the options change it.
    lame_set_brate(s->lame, 128);
    // No ID3 tag: the info frame that carries the length is the file's start.
    lame_set_write_id3tag_automatic(s->lame, 0);
    // LAME writes an info frame at the start, whose final contents HeaderUpdate hands back after
    // the stream ends.
    lame_set_bWriteVbrTag(s->lame, 1);
    // Options are read after the defaults so they override them; lame_init_params then rejects any
    // combination it cannot use.
    if (!ReadOptions(s->lame, options) || lame_init_params(s->lame) < 0) {
        lame_close(s->lame);
        delete s;
        *error = VELMORA_ADDON_BAD_OPTIONS;
        return nullptr;
    }
    return s;
}

// Nothing has to be written before the first audio, so this always succeeds.
int Begin(void*, VelmoraAddonWrite, void*) { return 1; }

int Encode(void* state, const float* pcm, int frames, VelmoraAddonWrite write, void* ctx)
{
    auto* s = static_cast<Mp3State*>(state);
    // 1.25 bytes per frame plus 7200 is LAME's documented worst case for one call: 4096 frames
    // give 5120 + 7200 = 12320 bytes.
    s->out.resize(size_t(frames) * 5 / 4 + 7200);
    // For mono the same buffer is passed as left and right.
    int n = s->channels == 2
                ? lame_encode_buffer_interleaved_ieee_float(s->lame, pcm, frames, s->out.data(), int(s->out.size()))
                : lame_encode_buffer_ieee_float(s->lame, pcm, pcm, frames, s->out.data(), int(s->out.size()));
    if (n < 0)
        return 0;
    // 0 bytes means LAME kept the samples for a later frame; that is success without a write.
    return n == 0 || write(ctx, s->out.data(), size_t(n));
}

int Finish(void* state, VelmoraAddonWrite write, void* ctx)
{
    auto* s = static_cast<Mp3State*>(state);
    // 7200 bytes is LAME's bound for what a flush emits.
    s->out.resize(7200);
    int n = lame_encode_flush(s->lame, s->out.data(), int(s->out.size()));
    if (n < 0)
        return 0;
    return n == 0 || write(ctx, s->out.data(), size_t(n));
}

size_t HeaderUpdate(void* state, void* buffer, size_t capacity)
{
    auto* s = static_cast<Mp3State*>(state);
    // When capacity is too small, LAME answers with the size it needs, which exceeds capacity and
    // is turned into 0 below.
    size_t n = lame_get_lametag_frame(s->lame, static_cast<unsigned char*>(buffer), capacity);
    return n <= capacity ? n : 0;
}

void Close(void* state)
{
    auto* s = static_cast<Mp3State*>(state);
    // Only called on a state that Open returned, so lame is never null here.
    lame_close(s->lame);
    delete s;
}

// Field order must match VelmoraEncoderAddon.
const VelmoraEncoderAddon kAddon = {
    VELMORA_ENCODER_ADDON_VERSION, "mp3", Open, Begin, Encode, Finish, HeaderUpdate, Close};

}  // namespace

extern "C" __declspec(dllexport) const VelmoraEncoderAddon* VelmoraGetEncoderAddon(uint32_t version)
{
    // Any other version gets null, so an engine built against a different table never calls these
    // functions.
    return version == VELMORA_ENCODER_ADDON_VERSION ? &kAddon : nullptr;
}
