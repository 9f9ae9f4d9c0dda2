// The global tables of the program: the network of the current instance, the
// search tables, the run's settings and state, and the run statistics. Every
// instance overwrites them; the routines work on them directly.
#include "gpr.h"

namespace gpr {

std::uint32_t bitmask[32] = {
    1u << 0,  1u << 1,  1u << 2,  1u << 3,  1u << 4,  1u << 5,  1u << 6,  1u << 7,
    1u << 8,  1u << 9,  1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15,
    1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21, 1u << 22, 1u << 23,
    1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28, 1u << 29, 1u << 30, 1u << 31};

int nract;
int dur[maxact + 1];
int cf[maxact + 1];
int nrsucc[maxact + 1];
int succ[maxact + 1][maxsucc];
int dist[maxact + 1][maxact + 1];
int es[maxact + 1];
int deadline;

int firstprob, lastprob, pctneg, dlextra;
double rate;
int probnr;
double startclock;
std::string instpath;
FILE *instfile;
int nrres;
char badreason[128];

float cputime;
float sumtime;
double sumsq;
int nrsolved;
float mean;
double stddev;

bool refforms = false;

bool commandform;
std::string instdir;
std::vector<std::string> instfiles;
std::string outdir;
std::string csvpath;
std::string schedpath;
int outcome;
problemtext ptext;

int lp[maxact + 1][maxact + 1];
bitrow tree[maxact + 1];
bitrow treeparents[maxact + 1];
bitrow subtree[maxact + 1];
bitrow visited;
int level;
int nrbin;
int nrpass;
double npv;
bool restarted;
int nrsweeps;

}  // namespace gpr
