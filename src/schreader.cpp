// placeholder
#include "instance.h"
namespace gpr {
int readsch() { return bad("unsupported .sch variant") ? layoutread : layoutinvalid; }
}  // namespace gpr
