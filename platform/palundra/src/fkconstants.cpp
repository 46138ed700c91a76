// The constant sets of the fundamental catalogues FK4 and FK5.
//
// Each set starts with the three Greenwich sidereal coefficients:
//   c1     rad/day    the sidereal advance per day beyond one full turn
//   c2     rad/day^2  its slow secular change
//   theta0 rad        the sidereal angle at ds50 7305.0 (1970-01-01 00:00 UT1)
// Both sets hold provisional values for now, the same for FK4 and FK5; they
// will be refined per catalogue.
#include "palundra/palundra.h"

namespace palundra {
namespace {

constexpr double kFK4Constants[] = {
    1.72027916940704e-2,  // c1
    5.0755e-15,           // c2
    1.7321343856509,      // theta0
};

constexpr double kFK5Constants[] = {
    1.72027916940704e-2,  // c1
    5.0755e-15,           // c2
    1.7321343856509,      // theta0
};

}  // namespace

void getfk(int32_t selector, int64_t& handle) noexcept {
  const double* set = selector == 4 ? kFK4Constants : selector == 5 ? kFK5Constants : nullptr;
  handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(set));
}

}  // namespace palundra
