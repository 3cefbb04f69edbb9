// The Ogg Vorbis encoder add-on (lib\velmora_ogg.dll): libvorbis and libogg
// behind the engine's add-on table. Options: "--bitrate N" (average N
// kbps, or the nearest average the stream's rate and channels allow), "-q N"
// (variable quality -1..10).
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <windows.h>

#include <vector>

#include "addon_options.h"
#include "platform/audio/encoder_addon_api.h"

namespace {

using velmora_addon::Number;
using velmora_addon::Words;

// Bounds for "--bitrate" and for the nearest-bitrate search.
constexpr long kMinKbps = 8;
constexpr long kMaxKbps = 500;

// libvorbis and libogg state initialised in Open and cleared in Close in the reverse order; page
// is a scratch buffer reused for every page write.
struct OggState {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    int channels = 2;
    std::vector<unsigned char> page;
};

// One write per page, header and body together.
bool WritePage(OggState* s, const ogg_page& og, VelmoraAddonWrite write, void* ctx)
{
    // Reusing page avoids a new allocation once it has grown to the largest page.
    s->page.assign(og.header, og.header + og.header_len);
    s->page.insert(s->page.end(), og.body, og.body + og.body_len);
    return write(ctx, s->page.data(), s->page.size()) != 0;
}

// Drains what libvorbis can encode so far: each ready block is analysed and passed to the bitrate
// manager, its packets go into the stream, and every full page is written. The first failed write
// stops it with false.
bool Pump(OggState* s, VelmoraAddonWrite write, void* ctx)
{
    ogg_packet packet;
    ogg_page og;
    while (vorbis_analysis_blockout(&s->dsp, &s->block) == 1) {
        // The packet is taken from the bitrate manager below instead.
        vorbis_analysis(&s->block, nullptr);
        vorbis_bitrate_addblock(&s->block);
        while (vorbis_bitrate_flushpacket(&s->dsp, &packet)) {
            ogg_stream_packetin(&s->stream, &packet);
            // Only full pages come out here; the rest waits for more packets or for the flush in
            // Finish.
            while (ogg_stream_pageout(&s->stream, &og))
                if (!WritePage(s, og, write, ctx))
                    return false;
        }
    }
    return true;
}

// Whether libvorbis has an average-bitrate mode of `kbps` for the stream.
bool VorbisCanGive(int channels, int rate, long kbps)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // A probe on a throwaway info, cleared whatever the answer.
    bool fits = vorbis_encode_setup_managed(&info, channels, rate, -1, kbps * 1000, -1) == 0;
    vorbis_info_clear(&info);
    return fits;
}

// The bitrate nearest to `wanted` that libvorbis gives for the stream (a
// 22 kHz mono stream stops far below what stereo at 44.1 kHz takes), 0 when
// none does.
long NearestVorbisKbps(int channels, int rate, long wanted)
{
    // Searches outward from wanted, lower before higher at each distance: for 200 it tries 200,
    // 200, 199, 201, 198, 202… skipping anything outside 8..500. Each try is a full libvorbis
    // setup.
    for (long distance = 0; distance <= kMaxKbps; ++distance)
        for (long kbps : {wanted - distance, wanted + distance})
            if (kbps >= kMinKbps && kbps <= kMaxKbps && VorbisCanGive(channels, rate, kbps))
                return kbps;
    return 0;
}

void* Open(const char* options, int rate, int channels, int* error)
{
    if (channels < 1 || channels > 8 || rate < 8000 || rate > 192000) {
        *error = VELMORA_ADDON_BAD_FORMAT;
        return nullptr;
    }
    // Quality -2 means no "-q" was given, so the bitrate mode is used.
    long kbps = 128, quality = -2;
    std::vector<std::string> w = Words(options);
    for (size_t i = 0; i < w.size(); ++i) {
        long v = 0;
        // Every option needs a following value word, and any other word fails.
        bool ok = i + 1 < w.size();
        if (w[i] == "--bitrate" && ok && Number(w[i + 1], kMinKbps, kMaxKbps, &v)) {
            kbps = v;
            // The last option wins: "-q 5 --bitrate 192" encodes at an average of 192 kbps,
            // "--bitrate 192 -q 5" at quality 5.
            quality = -2;
        } else if (w[i] == "-q" && ok && Number(w[i + 1], -1, 10, &v)) {
            quality = v;
        } else {
            *error = VELMORA_ADDON_BAD_OPTIONS;
            return nullptr;
        }
        // Skips the value word just read.
        ++i;
    }
    if (quality < -1) {
        kbps = NearestVorbisKbps(channels, rate, kbps);
        // No average in 8..500 suits this rate and channel count: reported as a format the options
        // cannot fix.
        if (kbps == 0) {
            *error = VELMORA_ADDON_BAD_FORMAT;
            return nullptr;
        }
    }
    auto* s = new (std::nothrow) OggState;
    if (!s) {
        *error = VELMORA_ADDON_NO_MEMORY;
        return nullptr;
    }
    s->channels = channels;
    vorbis_info_init(&s->info);
    // "-q N" maps to N/10: -1 gives -0.1 and 10 gives 1.0.
    int result = quality >= -1 ? vorbis_encode_init_vbr(&s->info, channels, rate, float(quality) / 10.0f)
                               : vorbis_encode_init(&s->info, channels, rate, -1, kbps * 1000, -1);
    // Only info has been initialised at this point, so only it is cleared.
    if (result != 0) {
        vorbis_info_clear(&s->info);
        delete s;
        *error = VELMORA_ADDON_BAD_OPTIONS;
        return nullptr;
    }
    vorbis_comment_init(&s->comment);
    vorbis_comment_add_tag(&s->comment, "ENCODER", "Velmora");
    vorbis_analysis_init(&s->dsp, &s->info);
    vorbis_block_init(&s->dsp, &s->block);
    // Any serial number does for a file of one stream.
    ogg_stream_init(&s->stream, int(GetTickCount()) & 0x7FFFFFFF);
    return s;
}

int Begin(void* state, VelmoraAddonWrite write, void* ctx)
{
    auto* s = static_cast<OggState*>(state);
    ogg_packet id, comments, codebooks;
    // The identification, comment and codebook packets, which must precede all audio.
    vorbis_analysis_headerout(&s->dsp, &s->comment, &id, &comments, &codebooks);
    ogg_stream_packetin(&s->stream, &id);
    ogg_stream_packetin(&s->stream, &comments);
    ogg_stream_packetin(&s->stream, &codebooks);
    // The headers on pages of their own, before any audio.
    ogg_page og;
    while (ogg_stream_flush(&s->stream, &og))
        if (!WritePage(s, og, write, ctx))
            return 0;
    return 1;
}

int Encode(void* state, const float* pcm, int frames, VelmoraAddonWrite write, void* ctx)
{
    auto* s = static_cast<OggState*>(state);
    // libvorbis takes one buffer per channel, while the engine's samples are interleaved: in
    // stereo, frame i is pcm[2i] and pcm[2i + 1].
    float** buffer = vorbis_analysis_buffer(&s->dsp, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < s->channels; ++c)
            buffer[c][i] = pcm[size_t(i) * size_t(s->channels) + size_t(c)];
    vorbis_analysis_wrote(&s->dsp, frames);
    return Pump(s, write, ctx) ? 1 : 0;
}

int Finish(void* state, VelmoraAddonWrite write, void* ctx)
{
    auto* s = static_cast<OggState*>(state);
    // Writing 0 frames marks the end of the stream, so Pump gets the last blocks and the
    // end-of-stream packet.
    vorbis_analysis_wrote(&s->dsp, 0);
    if (!Pump(s, write, ctx))
        return 0;
    ogg_page og;
    // Flushes the last, partly filled page, which pageout holds back.
    while (ogg_stream_flush(&s->stream, &og))
        if (!WritePage(s, og, write, ctx))
            return 0;
    return 1;
}

// Nothing to rewrite after the end: Ogg pages are complete as written.
size_t HeaderUpdate(void*, void*, size_t) { return 0; }

void Close(void* state)
{
    auto* s = static_cast<OggState*>(state);
    // Cleared in the reverse order of their setup in Open.
    ogg_stream_clear(&s->stream);
    vorbis_block_clear(&s->block);
    vorbis_dsp_clear(&s->dsp);
    vorbis_comment_clear(&s->comment);
    vorbis_info_clear(&s->info);
    delete s;
}

// Field order must match VelmoraEncoderAddon.
const VelmoraEncoderAddon kAddon = {
    VELMORA_ENCODER_ADDON_VERSION, "ogg", Open, Begin, Encode, Finish, HeaderUpdate, Close};

}  // namespace

extern "C" __declspec(dllexport) const VelmoraEncoderAddon* VelmoraGetEncoderAddon(uint32_t version)
{
    // Any other version gets null, so a mismatched engine never uses this table.
    return version == VELMORA_ENCODER_ADDON_VERSION ? &kAddon : nullptr;
}
