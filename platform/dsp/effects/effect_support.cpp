#include "effect_support.h"

namespace velmora::effects {

// Bilinear image of the analog shelf (G s + w) / (s + w): 1 at DC, G at
// Nyquist. Choosing the plateau G = k^2 puts the reference frequency half-way
// through the transition in decibels, which gives the corner in closed form.
Shelf DesignShelf(float k, float refHz, float sampleRate, float maxGain)
{
    Shelf s;
    if (!(k > 0.0f) || !(sampleRate > 0.0f))
        return s;
    const double pi = 3.14159265358979323846;
    const double ref = std::min<double>(std::max<double>(refHz, 1.0), 0.45 * sampleRate);
    const double tr = std::tan(pi * ref / sampleRate);
    const double t = tr * tr;
    double kk = k;
    if (std::fabs(kk - 1.0) < 1e-6)
        return s;
    double g = kk * kk;
    if (kk > 1.0) {
        g = std::min<double>(g, maxGain);
        if (g <= kk * 1.0001)
            kk = g / 1.0001;
        if (kk <= 1.0)
            return s;
    }
    const double K2 = (1.0 - kk * kk) / (t * (kk * kk - g * g));
    if (!(K2 > 0.0))
        return s;
    const double K = std::sqrt(K2);
    s.b0 = static_cast<float>((g * K + 1.0) / (K + 1.0));
    s.b1 = static_cast<float>((1.0 - g * K) / (K + 1.0));
    s.a1 = static_cast<float>((1.0 - K) / (K + 1.0));
    return s;
}

}  // namespace velmora::effects
