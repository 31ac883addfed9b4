// Real roots of polynomials of degree 2 to 4 in closed form, in double precision. Coefficients
// are given constant term first; roots come in the order the formulas produce them. The cubic
// and quartic roots are refined by Newton steps on the polynomial, so the single-precision cube
// root costs them no accuracy.
#pragma once

#include "platform/Export.h"

#include <array>
#include <vector>

KAVORI_EXPORT_BEGIN
namespace kavori {

using TDoubleArray = std::vector<double>;

// |x| <= 1e-40: the solvers' almost exact zero test.
bool IsNearZero(double x);
// The real cube root, through the single-precision power function.
double CubeRoot(double x);

// c0 + c1·x + c2·x²; c2 must not be zero.
TDoubleArray SolveQuadratic(const std::array<double, 3>& c);
// Falls back to the quadratic when c3 is near zero.
TDoubleArray SolveCubic(const std::array<double, 4>& c);
// Falls back to the cubic when c4 is near zero. Terms of the factorisation and discriminants
// within rounding noise of zero count as zero, so the noise loses no real root (a double root
// included).
TDoubleArray SolveQuartic(const std::array<double, 5>& c);

// The smallest root >= 0; false when there is none.
bool SmallestNonNegativeRoot(const TDoubleArray& roots, double& root);

}  // namespace kavori
KAVORI_EXPORT_END
