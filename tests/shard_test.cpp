// Shards of a batch (--shard I/N), merged by gprmerge, give the files of one
// run over the whole batch (times masked); the same with GNU parallel on
// this machine and with a job array on a real single-node Slurm cluster.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "studybatch.h"
#include "testutil.h"

using namespace gprtest;

namespace {

const std::string batch = "--first 1 --last 14 --dir inst " + studysettings + " --time-limit 0.25";

std::string shardoptions(const std::string &part, const std::string &out) {
  return batch + " --shard " + part + " --out " + out + " --csv results.csv --schedules schedules.csv";
}

void singlerun(const ScratchDir &dir) {
  ASSERT_EQ(gprnpv(dir, batch + " --out single --csv results.csv --schedules schedules.csv"), 0)
      << readfile(dir.file("run.err"));
}

int gprmerge(const ScratchDir &dir, const std::string &args) {
  return shell("cd " + shq(dir.path()) + " && " + shq(GPRMERGE_BIN) + " " + args + " >merge.txt 2>merge.err");
}

TEST(Shards, OneThreeAndSevenPartsMergeIntoTheSingleRun) {
  ScratchDir dir;
  makestudy(dir);
  singlerun(dir);
  Results single = results(dir.file("single"));
  for (int parts : {1, 3, 7}) {
    SCOPED_TRACE("parts " + std::to_string(parts));
    std::string folders;
    for (int i = 1; i <= parts; i++) {
      std::string out = "p" + std::to_string(parts) + "s" + std::to_string(i);
      // One shard with workers of its own: the manifest is the same.
      std::string jobs = i == 2 ? " --jobs 2" : "";
      ASSERT_EQ(gprnpv(dir, shardoptions(std::to_string(i) + "/" + std::to_string(parts), out) + jobs), 0)
          << readfile(dir.file("run.err"));
      folders += " " + out;
    }
    std::string merged = "merged" + std::to_string(parts);
    ASSERT_EQ(gprmerge(dir, merged + folders), 0) << readfile(dir.file("merge.err"));
    EXPECT_EQ(results(dir.file(merged)), single);
  }
  // A shard of one part is the whole run, times and summary included: the
  // merge forms the summary from the exact times as the program does.
  EXPECT_EQ(readfile(dir.file("merged1/output.txt")), readfile(dir.file("p1s1/output.txt")));
  EXPECT_EQ(readfile(dir.file("merged1/results.csv")), readfile(dir.file("p1s1/results.csv")));
}

// The third of three parts is every third problem from the third on.
TEST(Shards, APartIsEveryNthProblem) {
  ScratchDir dir;
  makestudy(dir);
  ASSERT_EQ(gprnpv(dir, shardoptions("3/3", "s3")), 0);
  std::string output = readfile(dir.file("s3/output.txt"));
  output.erase(output.rfind("\n\n Average"));
  std::string numbers;
  for (std::size_t at = output.find('\n'); at != std::string::npos; at = output.find('\n', at + 1))
    if (output.size() > at + 5 && output[at + 1] == ' ') numbers += std::to_string(std::atoi(output.c_str() + at + 1)) + " ";
  EXPECT_EQ(numbers, "3 6 9 12 ");
  std::string manifest = readfile(dir.file("s3/shard-manifest.txt"));
  EXPECT_NE(manifest.find("\nbatch 1 14\nshard 3 3\ntable results.csv\ntable schedules.csv\nheaders "),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("\nproblem 9 too_many_activities - "), std::string::npos) << manifest;
  EXPECT_EQ(manifest.substr(manifest.size() - 5), "done\n");
}

TEST(Shards, RefusedShardOptions) {
  struct Case {
    const char *options;
    const char *message;
  };
  const std::vector<Case> cases = {
      {"--shard 0/3", "--shard: not I/N"},
      {"--shard 4/3", "--shard: not I/N"},
      {"--shard 1/0", "--shard: not I/N"},
      {"--shard 1", "--shard: not I/N"},
      {"--shard 1/3x", "--shard: not I/N"},
      {"--shard slurm", "SLURM_ARRAY_TASK_ID"},
      {"--shard 1/2 --csv sub/r.csv", "name a file of the --out folder"},
      {"--jobs -1", "--jobs: not a whole number from 0 to 1024"},
      {"--jobs 1025", "--jobs: not a whole number from 0 to 1024"},
      {"--time-limit 0", "--time-limit: not a number of seconds above 0"},
      {"--time-limit inf", "--time-limit: not a number of seconds above 0"},
  };
  ScratchDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(shell("cd " + shq(dir.path()) + " && env -u SLURM_ARRAY_TASK_ID " + shq(GPRNPV_BIN) + " " + batch +
                    " --out o " + c.options + " >run.txt 2>run.err"),
              2);
    EXPECT_NE(readfile(dir.file("run.err")).find(c.message), std::string::npos) << readfile(dir.file("run.err"));
    struct stat st {};
    EXPECT_NE(stat(dir.file("o").c_str(), &st), 0) << "nothing touched";
  }
  // Slurm's array variables: task 7 of an array 5-11 by 2 is part 2 of 4.
  ASSERT_EQ(shell("cd " + shq(dir.path()) +
                  " && SLURM_ARRAY_TASK_ID=7 SLURM_ARRAY_TASK_MIN=5 SLURM_ARRAY_TASK_COUNT=4 "
                  "SLURM_ARRAY_TASK_STEP=2 " +
                  shq(GPRNPV_BIN) + " " + batch + " --out o --shard slurm >run.txt 2>run.err"),
            3);  // no instance files here
  EXPECT_NE(readfile(dir.file("o/shard-manifest.txt")).find("\nshard 2 4\n"), std::string::npos);
}

// The part from Slurm's array variables: --shard slurm/N takes the task's own
// number, whatever array it runs in; --shard slurm the place in the whole
// array, which a list of tasks does not give. A variable that is wrong is
// named.
TEST(Shards, SlurmArrayVariables) {
  struct Case {
    const char *shard;
    const char *variables;  // ID, MIN, MAX, COUNT, STEP in that order; "-" unset
    const char *result;     // the manifest's shard record, or the message
  };
  const Case cases[] = {
      {"slurm/3", "2 2 2 1 1", "shard 2 3"},  // a re-run of task 2 of 3
      {"slurm/9", "5 1 9 3 1", "shard 5 9"},  // task 5 of the list 1,5,9
      {"slurm/3", "4 4 4 1 1", "slurm/3: SLURM_ARRAY_TASK_ID is 4, not a part from 1 to 3"},
      {"slurm/3", "- - - - -", "SLURM_ARRAY_TASK_ID is not set"},
      {"slurm/0", "1 1 1 1 1", "slurm/N: N is \"0\""},
      {"slurm", "3 1 3 3 1", "shard 3 3"},
      {"slurm", "7 5 11 4 2", "shard 2 4"},
      {"slurm", "5 1 9 3 1", "SLURM_ARRAY_TASK_COUNT is 3, but SLURM_ARRAY_TASK_MIN 1 to SLURM_ARRAY_TASK_MAX 9"},
      {"slurm", "6 5 11 4 2", "SLURM_ARRAY_TASK_ID 6 is not one of the 4 tasks"},
      {"slurm", "2 1 3 x 1", "SLURM_ARRAY_TASK_COUNT is \"x\", not a whole number"},
      {"slurm", "2 - 3 3 1", "SLURM_ARRAY_TASK_MIN is not set"},
      {"slurm", "2 1 3 3 0", "SLURM_ARRAY_TASK_STEP is \"0\", not a whole number of at least 1"},
  };
  const char *names[] = {"SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_MIN", "SLURM_ARRAY_TASK_MAX",
                         "SLURM_ARRAY_TASK_COUNT", "SLURM_ARRAY_TASK_STEP"};
  ScratchDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.shard) + " with " + c.variables);
    std::string unset, set;  // env takes its -u options before the variables it sets
    std::istringstream values(c.variables);
    for (const char *name : names) {
      std::string v;
      values >> v;
      if (v == "-")
        unset += std::string(" -u ") + name;
      else
        set += std::string(" ") + name + "=" + v;
    }
    std::string env = "env" + unset + set;
    shell("rm -rf " + shq(dir.file("o")));
    int status = shell("cd " + shq(dir.path()) + " && " + env + " " + shq(GPRNPV_BIN) + " " + batch +
                       " --out o --shard " + c.shard + " >run.txt 2>run.err");
    if (std::string(c.result).compare(0, 6, "shard ") == 0) {
      EXPECT_EQ(status, 3);  // no instance files here
      EXPECT_NE(readfile(dir.file("o/shard-manifest.txt")).find("\n" + std::string(c.result) + "\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(status, 2);
      EXPECT_NE(readfile(dir.file("run.err")).find(c.result), std::string::npos) << readfile(dir.file("run.err"));
    }
  }
}

// GNU parallel runs the shards on this machine, as the README shows.
TEST(Shards, GnuParallelRunsTheShards) {
  ScratchDir dir;
  makestudy(dir);
  singlerun(dir);
  std::string cmd = "cd " + shq(dir.path()) + " && parallel --will-cite --halt now,fail=1 " + shq(GPRNPV_BIN) + " " +
                    batch +
                    " --shard {}/4 --out shard{} --csv results.csv --schedules schedules.csv '>' shard{}.log ::: 1 2 "
                    "3 4 </dev/null";
  ASSERT_EQ(shell(cmd), 0) << "GNU parallel (Debian package parallel) failed";
  ASSERT_EQ(gprmerge(dir, "merged shard1 shard2 shard3 shard4"), 0) << readfile(dir.file("merge.err"));
  EXPECT_EQ(results(dir.file("merged")), results(dir.file("single")));
}

// A port on 127.0.0.1 that nothing listens on now: the kernel's pick for a
// socket bound to port 0.
int freeport() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// A real single-node Slurm cluster (tools/slurm/cluster.sh) in a base folder
// of its own, on two free ports, so that two test runs on one machine do not
// meet; it stops exactly the daemons it started. A cluster that does not
// start fails the test.
class SlurmCluster {
 public:
  SlurmCluster() {
    // munged runs as its own user and must reach its folder inside the base.
    chmod(base_.path().c_str(), 0755);
    int ctld = freeport(), node = freeport();
    knobs_ = "GPR_SLURM_BASE=" + shq(base_.path()) + " GPR_SLURM_CTLD_PORT=" + std::to_string(ctld) +
             " GPR_SLURM_NODE_PORT=" + std::to_string(node) + " ";
    started_ = ctld > 0 && node > 0 && node != ctld &&
               shell(knobs_ + script() + " start >" + shq(log()) + " 2>&1") == 0;
  }
  ~SlurmCluster() { shell(knobs_ + script() + " stop >>" + shq(log()) + " 2>&1"); }
  bool started() const { return started_; }
  std::string log() const { return base_.file("cluster.log"); }
  // The environment of a Slurm client of this cluster.
  std::string env() const { return "SLURM_CONF=" + shq(base_.file("slurm.conf")) + " "; }
  static std::string script() { return shq(std::string(GPR_SOURCE_DIR) + "/tools/slurm/cluster.sh"); }

  // Submits with sbatch --parsable (the command's options and script after
  // "sbatch --parsable") from folder `from`; returns the job id or "".
  std::string sbatch(const std::string &from, const std::string &args) const {
    std::string out = from + "/sbatch.txt";
    if (shell("cd " + shq(from) + " && " + env() + "sbatch --parsable " + args + " >" + shq(out) + " 2>&1") != 0)
      return "";
    std::string id = readfile(out);
    return id.substr(0, id.find_first_of(";\n"));
  }

  // Waits until the job has left the queue; true when it ended COMPLETED.
  bool waitdone(const std::string &job, const std::string &scratch) const {
    auto start = std::chrono::steady_clock::now();
    std::string queue = scratch + "/queue.txt";
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(180)) {
      if (shell(env() + "squeue -h -j " + job + " >" + shq(queue) + " 2>&1") == 0 && readfile(queue).empty())
        return shell(env() + "scontrol show job " + job + " | grep -q JobState=COMPLETED") == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

 private:
  ScratchDir base_;  // destroyed after the cluster has stopped
  std::string knobs_;
  bool started_ = false;
};

// submit.sh's job array and merge job give the single run's files; a failed
// task re-run by its number alone (from another folder, as a user would), and
// a list of tasks, solve exactly their own shards, and the merge again gives
// the single run.
TEST(Shards, SlurmJobArrayReRunsAndListArrays) {
  ScratchDir dir;
  makestudy(dir);
  singlerun(dir);
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.started()) << "the Slurm cluster did not start:\n" << readfile(cluster.log());
  std::string build = GPRNPV_BIN;
  build = build.substr(0, build.rfind('/'));
  const std::string slurm = std::string(GPR_SOURCE_DIR) + "/tools/slurm/";
  std::string submit = "cd " + shq(dir.path()) + " && " + cluster.env() + shq(slurm + "submit.sh") + " -n 3 -b " +
                       shq(build) + " study " + batch + " --csv results.csv --schedules schedules.csv >jobs.txt 2>jobs.err";
  ASSERT_EQ(shell(submit), 0) << readfile(dir.file("jobs.err"));
  std::string jobs = readfile(dir.file("jobs.txt"));
  std::size_t at = jobs.find("merge ");
  ASSERT_NE(at, std::string::npos) << jobs;
  ASSERT_TRUE(cluster.waitdone(std::to_string(std::atol(jobs.c_str() + at + 6)), dir.path()))
      << readfile(dir.file("study/logs/merge.out"));
  for (int i = 1; i <= 3; i++)
    EXPECT_NE(readfile(dir.file("study/shard-" + std::to_string(i) + "/shard-manifest.txt")).find("\ndone\n"),
              std::string::npos);
  EXPECT_EQ(results(dir.file("study/merged")), results(dir.file("single")));

  struct ReRun {
    const char *array;
    std::vector<int> tasks;
  };
  const ReRun reruns[] = {{"2", {2}}, {"1,3", {1, 3}}};
  ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  for (const ReRun &r : reruns) {
    SCOPED_TRACE(std::string("--array=") + r.array);
    for (int task : r.tasks) shell("rm -rf " + shq(dir.file("study/shard-" + std::to_string(task))));
    shell("rm -rf " + shq(dir.file("study/merged")));
    std::string array = cluster.sbatch(dir.file("elsewhere"), std::string("--array=") + r.array +
                                                                 " -o ../study/logs/shard-%a.out " +
                                                                 shq(slurm + "shard.sbatch") + " ../study");
    ASSERT_NE(array, "") << readfile(dir.file("elsewhere/sbatch.txt"));
    std::string merge =
        cluster.sbatch(dir.path(), "--dependency=afterany:" + array + " -o study/logs/merge.out " +
                                       shq(slurm + "merge.sbatch") + " study");
    ASSERT_NE(merge, "") << readfile(dir.file("sbatch.txt"));
    ASSERT_TRUE(cluster.waitdone(merge, dir.path())) << readfile(dir.file("study/logs/merge.out"));
    for (int task : r.tasks)
      EXPECT_NE(readfile(dir.file("study/shard-" + std::to_string(task) + "/shard-manifest.txt"))
                    .find("\nshard " + std::to_string(task) + " 3\n"),
                std::string::npos);
    EXPECT_EQ(results(dir.file("study/merged")), results(dir.file("single")));
  }
  // A task beyond the study's shards is refused, and the message names the variable.
  std::string bad = cluster.sbatch(dir.path(), "--array=4 -o study/logs/bad-%a.out " + shq(slurm + "shard.sbatch") +
                                                   " study");
  ASSERT_NE(bad, "");
  EXPECT_FALSE(cluster.waitdone(bad, dir.path()));
  EXPECT_NE(readfile(dir.file("study/logs/bad-4.out")).find("SLURM_ARRAY_TASK_ID is 4, not a part from 1 to 3"),
            std::string::npos)
      << readfile(dir.file("study/logs/bad-4.out"));
}

// submit.sh's own usage: its help, and usage errors named, with status 2,
// before anything is submitted.
TEST(Shards, SubmitScriptUsage) {
  struct Case {
    const char *args;
    int status;
    const char *says;  // on standard output for status 0, else on standard error
  };
  const Case cases[] = {
      {"--help", 0, "submit.sh [-n SHARDS]"},
      {"-h", 0, "sbatch --array=I"},
      {"--bogus study --first 1", 2, "unknown option '--bogus'"},
      {"-n 0 study --first 1", 2, "-n wants a whole number of at least 1"},
      {"-n 2x study --first 1", 2, "-n wants a whole number of at least 1"},
      {"-n", 2, "option -n wants a value"},
      {"", 2, "give the study folder"},
      {"study --first 1 --out x", 2, "--out: every task gets its own"},
      {"study --shard 1/2", 2, "--shard: every task gets its own"},
  };
  ScratchDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    // No Slurm client is reached: a usage error ends the script first.
    EXPECT_EQ(shell("cd " + shq(dir.path()) + " && PATH=/usr/bin:/bin " +
                    shq(std::string(GPR_SOURCE_DIR) + "/tools/slurm/submit.sh") + " " + c.args + " >out.txt 2>err.txt"),
              c.status);
    std::string said = readfile(dir.file(c.status == 0 ? "out.txt" : "err.txt"));
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    struct stat st {};
    EXPECT_NE(stat(dir.file("study").c_str(), &st), 0) << "nothing made";
  }
}

}  // namespace
