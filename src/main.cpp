// gprnpv: batch solver for the max-npv project scheduling problem with
// generalized precedence relations. Built twice: gprnpv runs the fast forms,
// gprnpv_ref (GPR_REFERENCE_FORMS) the straightforward reference forms.
#include <cstdio>
#include <cstdlib>

#include "gpr.h"

int main() {
#ifdef GPR_REFERENCE_FORMS
  gpr::refforms = true;
#endif
  // The tables are sized once, before the first instance, for the whole run.
  const int capacity = gpr::defaultmaxact;
  if (!gpr::allocatetables(capacity)) {
    std::fprintf(stderr, "gprnpv: no memory for the tables of %d activities\n", capacity);
    return EXIT_FAILURE;
  }
  return gpr::runprogram();
}
