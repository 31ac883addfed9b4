#include "math/Polynomials.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "math/Geometry.h"
#include "platform/SysUtils.h"

namespace kavori {

namespace {

constexpr double kNearZero = 1e-40;
// A difference of computed terms within this fraction of their size is rounding noise.
constexpr double kRoundingTolerance = 1e-12;
// Newton steps that bring a root found in closed form to double precision.
constexpr int kPolishSteps = 4;

void ShiftRoots(TDoubleArray& roots, double offset) {
    for (double& root : roots) root -= offset;
}

// The value and the slope at x of the polynomial with coefficients c (constant term first).
template <size_t N>
void EvaluateWithSlope(const std::array<double, N>& c, double x, double& value, double& slope) {
    value = c[N - 1];
    slope = 0;
    for (size_t i = N - 1; i-- > 0;) {
        slope = slope * x + value;
        value = value * x + c[i];
    }
}

// Newton steps on c from x, each taken only when it brings |c(x)| down: a root that came
// through the single-precision cube root or a cancellation gains double precision, and a step
// off a multiple root or a flat spot is not taken.
template <size_t N>
double PolishRoot(const std::array<double, N>& c, double x) {
    double value = 0, slope = 0;
    EvaluateWithSlope(c, x, value, slope);
    for (int step = 0; step < kPolishSteps && value != 0 && slope != 0; ++step) {
        const double next = x - value / slope;
        double nextValue = 0, nextSlope = 0;
        EvaluateWithSlope(c, next, nextValue, nextSlope);
        if (!(std::fabs(nextValue) < std::fabs(value))) break;
        x = next;
        value = nextValue;
        slope = nextSlope;
    }
    return x;
}

template <size_t N>
void PolishRoots(const std::array<double, N>& c, TDoubleArray& roots) {
    for (double& root : roots) root = PolishRoot(c, root);
}

// u := 0 when within rounding of zero (|u| <= kRoundingTolerance * scale, scale the size of the
// terms u was computed from), √u when positive; false when negative.
bool ReduceToRoot(double& u, double scale) {
    if (IsNearZero(u) || std::fabs(u) <= kRoundingTolerance * scale)
        u = 0;
    else if (u > 0)
        u = std::sqrt(u);
    else
        return false;
    return true;
}

// The roots of y² + b·y + c; a discriminant within rounding of zero gives the one double root.
TDoubleArray SolveQuadraticFactor(double c, double b) {
    const double p = b / 2;
    const double discriminant = p * p - c;
    if (std::fabs(discriminant) <= kRoundingTolerance * (p * p + std::fabs(c))) return {-p};
    return SolveQuadratic({c, b, 1});
}

// y⁴ + p·y² + q·y + r = (y² + z)² − (√v·y ∓ √u)² for a root z of the resolvent cubic with
// u = z² − r and v = 2z − p both non-negative (then 4uv = q²). In exact arithmetic the
// resolvent's largest root has v >= 0, and u = q²/4v >= 0 unless v = 0; rounding can push u or
// v of a root below zero, so each root is tried in turn. False when none qualifies: no real
// roots.
bool SplitDepressedQuartic(double p, double q, double r, double& z, double& u, double& v) {
    const TDoubleArray roots = SolveCubic({r * p / 2 - q * q / 8, -r, -p / 2, 1});
    Assert(!roots.empty(), "Polynomials");
    for (double root : roots) {
        z = root;
        u = z * z - r;
        v = 2 * z - p;
        if (ReduceToRoot(u, z * z + std::fabs(r)) &&
            ReduceToRoot(v, 2 * std::fabs(z) + std::fabs(p)))
            return true;
    }
    return false;
}

}  // namespace

bool IsNearZero(double x) { return std::fabs(x) <= kNearZero; }

double CubeRoot(double x) {
    if (x > 0) return RaiseToPower(static_cast<float>(x), 1.0f / 3);
    if (x < 0) return -RaiseToPower(static_cast<float>(-x), 1.0f / 3);
    return 0;
}

TDoubleArray SolveQuadratic(const std::array<double, 3>& c) {
    const double p = c[1] / (2 * c[2]);
    const double q = p * p - c[0] / c[2];
    if (IsNearZero(q)) return {-p};
    if (q > 0) return {std::sqrt(q) - p, -p - std::sqrt(q)};
    return {};
}

TDoubleArray SolveCubic(const std::array<double, 4>& c) {
    if (IsNearZero(c[3])) return SolveQuadratic({c[0], c[1], c[2]});
    const double A = c[2] / c[3], B = c[1] / c[3], C = c[0] / c[3];
    // x = y − A/3 gives y³ + 3p·y + 2q = 0.
    const double p = (B - A * A / 3) / 3;
    const double q = ((2.0 / 27) * A * A * A - A * B / 3 + C) / 2;
    const double delta = q * q + p * p * p;
    TDoubleArray roots;
    if (IsNearZero(delta)) {
        if (IsNearZero(q)) {
            roots = {0};
        } else {
            const double u = CubeRoot(-q);
            roots = {2 * u, -u};
        }
    } else if (delta < 0) {
        const double phi = ArcCosine(-q / std::sqrt(-p * p * p)) / 3;
        const double t = 2 * std::sqrt(-p);
        constexpr double kThird = std::numbers::pi / 3;
        roots = {t * std::cos(phi), -t * std::cos(phi + kThird), -t * std::cos(phi - kThird)};
    } else {
        roots = {CubeRoot(std::sqrt(delta) - q) - CubeRoot(std::sqrt(delta) + q)};
    }
    ShiftRoots(roots, A / 3);
    PolishRoots(std::array<double, 4>{C, B, A, 1}, roots);
    return roots;
}

TDoubleArray SolveQuartic(const std::array<double, 5>& c) {
    if (IsNearZero(c[4])) return SolveCubic({c[0], c[1], c[2], c[3]});
    const double A = c[3] / c[4], B = c[2] / c[4], C = c[1] / c[4], D = c[0] / c[4];
    // x = y − A/4 gives y⁴ + p·y² + q·y + r = 0.
    const double A2 = A * A;
    const double p = -3.0 / 8 * A2 + B;
    const double q = 1.0 / 8 * A2 * A - 1.0 / 2 * A * B + C;
    const double r = -3.0 / 256 * A2 * A2 + 1.0 / 16 * A2 * B - 1.0 / 4 * A * C + D;
    TDoubleArray roots;
    if (IsNearZero(r)) {
        roots = SolveCubic({q, p, 0, 1});
        roots.push_back(0);
    } else {
        double z = 0, u = 0, v = 0;
        if (!SplitDepressedQuartic(p, q, r, z, u, v)) return {};
        roots = SolveQuadraticFactor(z - u, q < 0 ? -v : v);
        const TDoubleArray second = SolveQuadraticFactor(z + u, q < 0 ? v : -v);
        roots.insert(roots.end(), second.begin(), second.end());
    }
    ShiftRoots(roots, A / 4);
    PolishRoots(std::array<double, 5>{D, C, B, A, 1}, roots);
    return roots;
}

bool SmallestNonNegativeRoot(const TDoubleArray& roots, double& root) {
    bool found = false;
    for (double candidate : roots) {
        if (candidate >= 0 && (!found || candidate < root)) {
            root = candidate;
            found = true;
        }
    }
    return found;
}

}  // namespace kavori
