// Signal analysis for the sound tests: spectra, dominant pitches and onsets, written from the
// definitions so the tests judge the synthesiser by what it outputs, not by its note lists.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace munch::test {

// In-place radix-2 FFT; the size must be a power of two.
inline void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2 * std::numbers::pi / double(len);
        std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Power spectrum (n/2 bins) of `n` samples starting at `start` (zero-padded past the end),
// under a Hann window. Bin k is k * sampleRate / n Hz.
// `window` samples (all n when 0) are taken, the rest of the n points are zero padding.
inline std::vector<double> PowerSpectrum(const std::vector<float>& x, size_t start, size_t n,
                                         size_t window = 0) {
    if (window == 0 || window > n) window = n;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < window; ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(window - 1));
        a[i] = start + i < x.size() ? x[start + i] * w : 0.0;
    }
    Fft(a);
    std::vector<double> p(n / 2);
    for (size_t k = 0; k < n / 2; ++k) p[k] = std::norm(a[k]);
    return p;
}

// Frequency of the strongest spectral peak between loHz and hiHz in a window, refined by
// parabolic interpolation of the log power; 0 when the window is silent.
inline double DominantHz(const std::vector<float>& x, size_t start, size_t n, int rate, double loHz,
                         double hiHz, size_t window = 0) {
    std::vector<double> p = PowerSpectrum(x, start, n, window);
    size_t lo = size_t(std::max(1.0, loHz * double(n) / rate));
    size_t hi = std::min(p.size() - 2, size_t(hiHz * double(n) / rate));
    size_t best = lo;
    for (size_t k = lo; k <= hi; ++k)
        if (p[k] > p[best]) best = k;
    if (p[best] <= 1e-12) return 0;
    double a = std::log(p[best - 1] + 1e-30), b = std::log(p[best] + 1e-30),
           c = std::log(p[best + 1] + 1e-30);
    double den = a - 2 * b + c;
    double off = den != 0 ? 0.5 * (a - c) / den : 0;
    return (double(best) + off) * rate / double(n);
}

inline double HzToMidi(double hz) {
    return 69 + 12 * std::log2(hz / 440.0);
}

// Energy in [loHz, hiHz) as a fraction of the whole, averaged over consecutive windows.
inline double BandEnergyFraction(const std::vector<float>& x, int rate, double loHz, double hiHz,
                                 size_t n = 4096) {
    double band = 0, total = 0;
    for (size_t s = 0; s + n <= x.size(); s += n) {
        std::vector<double> p = PowerSpectrum(x, s, n);
        for (size_t k = 1; k < p.size(); ++k) {
            double hz = double(k) * rate / double(n);
            total += p[k];
            if (hz >= loHz && hz < hiHz) band += p[k];
        }
    }
    return total > 0 ? band / total : 0;
}

inline double Rms(const std::vector<float>& x, size_t start = 0, size_t count = size_t(-1)) {
    size_t end = std::min(x.size(), count == size_t(-1) ? x.size() : start + count);
    double s = 0;
    for (size_t i = start; i < end; ++i) s += double(x[i]) * x[i];
    return end > start ? std::sqrt(s / double(end - start)) : 0;
}

inline double Peak(const std::vector<float>& x) {
    double p = 0;
    for (float v : x) p = std::max(p, double(std::abs(v)));
    return p;
}

// Onset strength from an energy envelope, one value every `hop` samples: the rise of the energy
// in the window after that point over the window before it. Windows of `window` samples are
// longer than a bass period, so the waveform itself does not ripple the envelope.
inline std::vector<double> OnsetStrength(const std::vector<float>& x, size_t window = 1024, size_t hop = 64) {
    std::vector<double> prefix(x.size() + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i) prefix[i + 1] = prefix[i] + double(x[i]) * x[i];
    auto energy = [&](size_t a, size_t b) {
        return prefix[std::min(b, x.size())] - prefix[std::min(a, x.size())];
    };
    std::vector<double> rise(x.size() / hop, 0.0);
    for (size_t f = 0; f < rise.size(); ++f) {
        size_t t = f * hop;
        double before = t >= window ? energy(t - window, t) : energy(0, t);
        rise[f] = std::max(0.0, energy(t, t + window) - before);
    }
    return rise;
}

// Onset times in seconds: local maxima of the onset strength above `threshold` times its
// largest value, at least `minGapSeconds` apart.
inline std::vector<double> DetectOnsets(const std::vector<float>& x, int rate, double threshold = 0.08,
                                        double minGapSeconds = 0.06, size_t hop = 64) {
    std::vector<double> rise = OnsetStrength(x, 1024, hop);
    double maxRise = rise.empty() ? 0 : *std::max_element(rise.begin(), rise.end());
    std::vector<double> onsets;
    const size_t frames = rise.size();
    const size_t gap = size_t(minGapSeconds * rate / double(hop));
    for (size_t f = 0; f < frames; ++f) {
        if (rise[f] < threshold * maxRise || rise[f] <= 0) continue;
        bool isMax = true;
        for (size_t g = (f > gap ? f - gap : 0); g <= std::min(frames - 1, f + gap) && isMax; ++g)
            if (rise[g] > rise[f] || (rise[g] == rise[f] && g < f)) isMax = false;
        if (isMax) onsets.push_back(double(f * hop) / rate);
    }
    return onsets;
}

// Tempo in beats per minute, from the lag in [minBpm, maxBpm] at which the onset strength of a
// looping signal best matches itself (circular autocorrelation).
inline double EstimateBpm(const std::vector<float>& x, int rate, double minBpm, double maxBpm,
                          size_t hop = 64) {
    std::vector<double> s = OnsetStrength(x, 1024, hop);
    double mean = 0;
    for (double v : s) mean += v;
    mean /= double(s.size());
    for (double& v : s) v -= mean;
    const double framesPerSecond = double(rate) / double(hop);
    size_t lagLo = size_t(60.0 / maxBpm * framesPerSecond),
           lagHi = size_t(60.0 / minBpm * framesPerSecond) + 1;
    double best = -1e300;
    size_t bestLag = lagLo;
    for (size_t lag = lagLo; lag <= lagHi; ++lag) {
        double c = 0;
        for (size_t i = 0; i < s.size(); ++i) c += s[i] * s[(i + lag) % s.size()];
        if (c > best) best = c, bestLag = lag;
    }
    return 60.0 * framesPerSecond / double(bestLag);
}

// Distance in seconds from t to the nearest multiple of `period` shifted by `offset`.
inline double GridDistance(double t, double period, double offset = 0) {
    double r = std::fmod(t - offset, period);
    if (r < 0) r += period;
    return std::min(r, period - r);
}

}  // namespace munch::test
