// Shards of a batch (--shard I/N), merged by gprmerge, give the files of one
// run over the whole batch (times masked); the same with GNU parallel on
// this machine and with a job array on a real single-node Slurm cluster.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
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

// A real single-node Slurm cluster (tools/slurm/cluster.sh) runs the job
// array of tools/slurm/submit.sh; the merge job's result equals the single
// run. A cluster that does not start fails the test.
class SlurmCluster {
 public:
  SlurmCluster() { started_ = shell(script() + " start >" + log() + " 2>&1") == 0; }
  ~SlurmCluster() { shell(script() + " stop >>" + log() + " 2>&1"); }
  bool started() const { return started_; }
  static std::string script() { return shq(std::string(GPR_SOURCE_DIR) + "/tools/slurm/cluster.sh"); }
  static std::string log() { return "/tmp/gprnpv-slurm-test.log"; }
  static std::string env() { return "SLURM_CONF=/tmp/gprnpv-slurm/slurm.conf "; }

 private:
  bool started_;
};

TEST(Shards, SlurmJobArrayAndMergeJob) {
  ScratchDir dir;
  makestudy(dir);
  singlerun(dir);
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.started()) << "the Slurm cluster did not start:\n" << readfile(SlurmCluster::log());
  std::string build = GPRNPV_BIN;
  build = build.substr(0, build.rfind('/'));
  std::string submit = "cd " + shq(dir.path()) + " && " + SlurmCluster::env() +
                       shq(std::string(GPR_SOURCE_DIR) + "/tools/slurm/submit.sh") + " -n 3 -b " + shq(build) +
                       " study " + batch + " --csv results.csv --schedules schedules.csv >jobs.txt 2>jobs.err";
  ASSERT_EQ(shell(submit), 0) << readfile(dir.file("jobs.err"));
  std::string jobs = readfile(dir.file("jobs.txt"));
  std::size_t at = jobs.find("merge ");
  ASSERT_NE(at, std::string::npos) << jobs;
  std::string merge = std::to_string(std::atol(jobs.c_str() + at + 6));
  // Until the merge job has left the queue (it runs after the whole array).
  auto start = std::chrono::steady_clock::now();
  bool gone = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(180)) {
    std::string check = SlurmCluster::env() + "squeue -h -j " + merge + " >" + shq(dir.file("queue.txt")) + " 2>&1";
    if (shell(check) == 0 && readfile(dir.file("queue.txt")).empty()) {
      gone = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(gone) << "the merge job did not end: " << readfile(dir.file("queue.txt"));
  ASSERT_EQ(shell(SlurmCluster::env() + "scontrol show job " + merge + " | grep -q JobState=COMPLETED"), 0)
      << readfile(dir.file("study/logs/merge.out"));
  for (int i = 1; i <= 3; i++)
    EXPECT_NE(readfile(dir.file("study/shard-" + std::to_string(i) + "/shard-manifest.txt")).find("\ndone\n"),
              std::string::npos);
  EXPECT_EQ(results(dir.file("study/merged")), results(dir.file("single")));
}

}  // namespace
