// The low-pass of several voices at once, one lane each, written once over
// a vector type V of V::kW floats with a kW x kW transpose. Internal
// linkage, like voice_kernels_loops.h.
#pragma once

#include "voice_kernels_loops.h"

namespace velmora::midi::voice_kernels {
namespace {

// kG groups of kW lanes side by side: each sample of a lane waits for the
// one before it, so a second group's work fills the wait.
template <class V, int kG>
void FilterGroups(float* const* blocks, FilterState* const* filters, int count)
{
    constexpr int kW = V::kW, kN = kW * kG;
    using F = typename V::F;
    // Lanes without a voice filter silence into a block of their own.
    float spare[kBlockFrames] = {};
    FilterState idle;
    float* rows[kN];
    float b0[kN], a1[kN], a2[kN], db0[kN], da1[kN], da2[kN], x1[kN], x2[kN], y1[kN], y2[kN];
    for (int j = 0; j < kN; ++j) {
        rows[j] = j < count ? blocks[j] : spare;
        const FilterState& f = j < count ? *filters[j] : idle;
        b0[j] = f.b0;
        a1[j] = f.a1;
        a2[j] = f.a2;
        db0[j] = f.db0;
        da1[j] = f.da1;
        da2[j] = f.da2;
        x1[j] = f.x1;
        x2[j] = f.x2;
        y1[j] = f.y1;
        y2[j] = f.y2;
    }
    const F two = V::Set1(2.0f);
    F vb0[kG], va1[kG], va2[kG], vdb0[kG], vda1[kG], vda2[kG], vx1[kG], vx2[kG], vy1[kG], vy2[kG];
    for (int g = 0; g < kG; ++g) {
        vb0[g] = V::Load(b0 + g * kW);
        va1[g] = V::Load(a1 + g * kW);
        va2[g] = V::Load(a2 + g * kW);
        vdb0[g] = V::Load(db0 + g * kW);
        vda1[g] = V::Load(da1 + g * kW);
        vda2[g] = V::Load(da2 + g * kW);
        vx1[g] = V::Load(x1 + g * kW);
        vx2[g] = V::Load(x2 + g * kW);
        vy1[g] = V::Load(y1 + g * kW);
        vy2[g] = V::Load(y2 + g * kW);
    }
    for (int c = 0; c < kBlockFrames; c += kW) {
        F v[kG][kW];
        for (int g = 0; g < kG; ++g) {
            for (int j = 0; j < kW; ++j)
                v[g][j] = V::Load(rows[g * kW + j] + c);
            V::Transpose(v[g]);  // v[g][i]: sample c + i of every lane of the group
        }
        for (int i = 0; i < kW; ++i) {
            for (int g = 0; g < kG; ++g) {
                const F x = v[g][i];
                const F y = V::Sub(
                    V::Sub(V::Mul(vb0[g], V::Add(V::Add(x, V::Mul(two, vx1[g])), vx2[g])), V::Mul(va2[g], vy2[g])),
                    V::Mul(va1[g], vy1[g]));
                vx2[g] = vx1[g];
                vx1[g] = x;
                vy2[g] = vy1[g];
                vy1[g] = y;
                v[g][i] = y;
                vb0[g] = V::Add(vb0[g], vdb0[g]);
                va1[g] = V::Add(va1[g], vda1[g]);
                va2[g] = V::Add(va2[g], vda2[g]);
            }
        }
        for (int g = 0; g < kG; ++g) {
            V::Transpose(v[g]);
            for (int j = 0; j < kW; ++j)
                V::Store(rows[g * kW + j] + c, v[g][j]);
        }
    }
    for (int g = 0; g < kG; ++g) {
        V::Store(x1 + g * kW, vx1[g]);
        V::Store(x2 + g * kW, vx2[g]);
        V::Store(y1 + g * kW, vy1[g]);
        V::Store(y2 + g * kW, vy2[g]);
    }
    for (int j = 0; j < count; ++j) {
        FilterState& f = *filters[j];
        f.x1 = x1[j];
        f.x2 = x2[j];
        f.y1 = y1[j];
        f.y2 = y2[j];
    }
}

// Up to 2 kW voices, one lane each.
template <class V>
void FilterLanes(float* const* blocks, FilterState* const* filters, int count)
{
    if (count <= V::kW)
        FilterGroups<V, 1>(blocks, filters, count);
    else
        FilterGroups<V, 2>(blocks, filters, count);
}

}  // namespace
}  // namespace velmora::midi::voice_kernels
