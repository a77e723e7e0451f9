#pragma once
// The demonstration plant's random numbers: one seeded stream drawn in a
// fixed order, so the same seed and options give the same plant.
#include <QRandomGenerator>
#include <cmath>
#include <vector>

namespace recall::tools::demo {

class Rng {
public:
    explicit Rng(quint32 seed) : m_gen(seed) { }
    double unit() { return m_gen.generateDouble(); }
    // Inclusive on both ends.
    int between(int lo, int hi) { return lo + int(m_gen.bounded(quint32(hi - lo + 1))); }
    qint64 between64(qint64 lo, qint64 hi) { return lo + qint64(m_gen.bounded(quint64(hi - lo + 1))); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }
    // Sum of six uniforms: close enough to a bell for weights, and bounded.
    double bell(double mean, double sd)
    {
        double s = 0;
        for (int i = 0; i < 6; ++i)
            s += unit();
        return mean + sd * (s - 3.0) * std::sqrt(2.0);
    }
    template <typename T>
    const T &pick(const std::vector<T> &v)
    {
        return v[size_t(between(0, int(v.size()) - 1))];
    }

private:
    QRandomGenerator m_gen;
};

inline double round1(double v) { return std::round(v * 10.0) / 10.0; }

} // namespace recall::tools::demo
