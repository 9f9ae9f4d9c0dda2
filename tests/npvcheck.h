// An independent optimum for the instance in the global tables: the max-npv
// problem over integer start times 0..deadline as a maximum-weight closure
// (one node per activity and time, "starts at t or later"), solved as a
// minimum cut. It shares nothing with the search but the constraint table.
#ifndef GPR_NPVCHECK_H
#define GPR_NPVCHECK_H

namespace gprtest {

struct ClosureOptimum {
  bool feasible;
  double npv;  // valid when feasible
};

// Uses nract, dur, cf, dist and deadline as the reader left them.
ClosureOptimum optimumbyclosure(double rate);

}  // namespace gprtest

#endif
