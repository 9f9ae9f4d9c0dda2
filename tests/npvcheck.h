// An independent optimum for the instance in the global tables: the
// minimum-cut optimum of tools/mincut over the constraint table the reader
// left. It shares nothing with the search but that table.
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
