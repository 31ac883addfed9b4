#include "math/Polynomials.h"

#include <cmath>
#include <numbers>

#include "math/Geometry.h"
#include "platform/SysUtils.h"

namespace kavori {

namespace {

constexpr double kNearZero = 1e-40;

void ShiftRoots(TDoubleArray& roots, double offset) {
    for (double& root : roots) root -= offset;
}

// u := 0 when near zero, √u when positive; false when negative.
bool ReduceToRoot(double& u) {
    if (IsNearZero(u))
        u = 0;
    else if (u > 0)
        u = std::sqrt(u);
    else
        return false;
    return true;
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
        const TDoubleArray resolvent = SolveCubic({r * p / 2 - q * q / 8, -r, -p / 2, 1});
        Assert(!resolvent.empty(), "Polynomials");
        const double z = resolvent[0];
        double u = z * z - r, v = 2 * z - p;
        if (!ReduceToRoot(u) || !ReduceToRoot(v)) return {};
        roots = SolveQuadratic({z - u, q < 0 ? -v : v, 1});
        const TDoubleArray second = SolveQuadratic({z + u, q < 0 ? v : -v, 1});
        roots.insert(roots.end(), second.begin(), second.end());
    }
    ShiftRoots(roots, A / 4);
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
