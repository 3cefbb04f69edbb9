// The low-pass of several voices at once, one lane each, written once over
// a vector type V of V::kW floats with a kW x kW transpose. Internal
// linkage, like voice_kernels_loops.h.
#pragma once

#include "voice_kernels_loops.h"

namespace velmora::midi::voice_kernels {
namespace {

template <class V>
void FilterLanes(float* const* blocks, FilterState* const* filters, int count)
{
    constexpr int kW = V::kW;
    // Lanes without a voice filter silence into a block of their own.
    float spare[kBlockFrames] = {};
    FilterState idle;
    float* rows[kW];
    float b0[kW], a1[kW], a2[kW], x1[kW], x2[kW], y1[kW], y2[kW];
    for (int j = 0; j < kW; ++j) {
        rows[j] = j < count ? blocks[j] : spare;
        const FilterState& f = j < count ? *filters[j] : idle;
        b0[j] = f.b0;
        a1[j] = f.a1;
        a2[j] = f.a2;
        x1[j] = f.x1;
        x2[j] = f.x2;
        y1[j] = f.y1;
        y2[j] = f.y2;
    }
    const auto vb0 = V::Load(b0), va1 = V::Load(a1), va2 = V::Load(a2), two = V::Set1(2.0f);
    auto vx1 = V::Load(x1), vx2 = V::Load(x2), vy1 = V::Load(y1), vy2 = V::Load(y2);
    for (int c = 0; c < kBlockFrames; c += kW) {
        typename V::F v[kW];
        for (int j = 0; j < kW; ++j)
            v[j] = V::Load(rows[j] + c);
        V::Transpose(v);  // v[i]: sample c + i of every lane
        for (int i = 0; i < kW; ++i) {
            const auto x = v[i];
            const auto y = V::Sub(V::Sub(V::Mul(vb0, V::Add(V::Add(x, V::Mul(two, vx1)), vx2)), V::Mul(va2, vy2)),
                                  V::Mul(va1, vy1));
            vx2 = vx1;
            vx1 = x;
            vy2 = vy1;
            vy1 = y;
            v[i] = y;
        }
        V::Transpose(v);
        for (int j = 0; j < kW; ++j)
            V::Store(rows[j] + c, v[j]);
    }
    V::Store(x1, vx1);
    V::Store(x2, vx2);
    V::Store(y1, vy1);
    V::Store(y2, vy2);
    for (int j = 0; j < count; ++j) {
        FilterState& f = *filters[j];
        f.x1 = x1[j];
        f.x2 = x2[j];
        f.y1 = y1[j];
        f.y2 = y2[j];
    }
}

}  // namespace
}  // namespace velmora::midi::voice_kernels
