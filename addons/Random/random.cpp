// Random: a Mersenne Twister (MT19937) per object; a clone gets a fresh one.
#include "iowrap.hpp"

#include <cmath>
#include <ctime>
#include <random>

class Random {
public:
    Random() : mt_(static_cast<std::uint32_t>(std::clock() ^ std::time(nullptr))) {}
    Random(const Random &) : Random() {}

    // n as a C long, reduced mod 2^32; fractions truncate.
    void setSeed(double n) {
        const double t = std::trunc(n);
        const bool fits = t >= -9223372036854775808.0 && t < 9223372036854775808.0;
        mt_.seed(fits ? static_cast<std::uint32_t>(static_cast<long>(t)) : 0);
    }
    // In [0, 1); a times that; or from a towards b.
    double value(std::optional<double> a, std::optional<double> b) {
        const double f = uniform();
        if (!a)
            return f;
        if (!b)
            return *a == 0 ? 0 : *a * f;
        return *a == *b ? *a : *a + (*b - *a) * f;
    }
    bool flip() { return mt_() & 1; }
    // Polar Box-Muller; the second deviate of the pair is dropped.
    double gaussian(std::optional<double> mean, std::optional<double> deviation) {
        double x, w;
        do {
            x = 2 * uniform() - 1;
            const double y = 2 * uniform() - 1;
            w = x * x + y * y;
        } while (w >= 1);
        return mean.value_or(0) + x * std::sqrt(-2 * std::log(w) / w) * deviation.value_or(1);
    }
    iowrap::RawBytes bytes(double count) {
        if (!(count >= 0))
            throw iowrap::ScriptError("IoMessage_locals_sizetArgAt_ attempt to get size_t value from negative number " +
                                      iowrap::detail::numberText(count));
        iowrap::RawBytes out(static_cast<std::size_t>(count));
        for (auto &b : out)
            b = static_cast<std::uint8_t>(mt_());
        return out;
    }

private:
    double uniform() { return mt_() / 4294967296.0; }
    std::mt19937 mt_;
};

IOWRAP_ADDON(Random) {
    using R = iowrap::Native<Random>;
    IoObject *p = R::addTo(context, "Random");
    R::method<iowrap::NativeRules>(p, "setSeed", &Random::setSeed);
    R::method<iowrap::NativeRules>(p, "value", &Random::value);
    R::method<iowrap::NativeRules>(p, "flip", &Random::flip);
    R::method<iowrap::NativeRules>(p, "gaussian", &Random::gaussian);
    R::method<iowrap::NativeRules>(p, "bytes", &Random::bytes);
}
