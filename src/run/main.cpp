// gprnpv: batch solver for the max-npv project scheduling problem with
// generalized precedence relations. Built twice: gprnpv runs the fast forms,
// gprnpv_ref (GPR_REFERENCE_FORMS) the straightforward reference forms.
#include "gpr.h"

int main(int argc, char **argv) {
#ifdef GPR_REFERENCE_FORMS
  gpr::refforms = true;
#endif
  return gpr::runprogram(argc, argv);
}
