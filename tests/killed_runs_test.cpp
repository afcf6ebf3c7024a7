// Runs ended by a signal part-way: the output holds whole record pairs (every write
// of the output ends at a pair's end, so that KILL between two writes leaves whole
// pairs), TERM, INT and HUP write out the pairs kept back and end the run by the
// same signal, and the listing shows what the run was doing (written line by line).
// A signal the run was started with ignored (nohup) stays ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/fields.h"
#include "tests/harness.h"
#include "tests/testutil.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST(KilledRuns, LeaveWholePairsAndTheirListing) {
  // 200 daily records of 960 steps on the 193 x 96 grid: long enough to be caught
  // part-way once its output has passed the first 256 KiB.
  constexpr int NREC = 200;
  std::vector<word> steps;
  for (int k = 1; k <= NREC; ++k) steps.push_back(960 * k);
  const std::string in = gridfile(193, 96, steps, 2);
  const std::string CARD = card("2.", "0.", "90.", "1", "1361.");
  // The bytes of one output pair, from a whole run.
  const Result whole = runveldran(
      {.args = {"in.grd", "out.fso", "cards"}, .files = {{"in.grd", in}, {"cards", CARD}}});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::size_t pair = whole.files.at("out.fso").size() / NREC;
  ASSERT_EQ(whole.files.at("out.fso").size(), pair * NREC);

  struct Case {
    int sig;
    bool ignored;  // the run starts with sig ignored
  } cases[] = {
      {SIGKILL, false}, {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const auto [sig, ignored] : cases) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (ignored ? " ignored" : "") + ", attempt " +
                   std::to_string(attempt));
      const fs::path dir = testutil::mktempdir("veldran_killed_");
      std::ofstream(dir / "in.grd", std::ios::binary) << in;
      std::ofstream(dir / "cards") << CARD;
      const std::string exe = VELDRAN_EXE, a1 = dir / "in.grd", a2 = dir / "out.fso",
                        a3 = dir / "cards", a4 = "output=" + (dir / "list").string();
      char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(a1.c_str()),
                      const_cast<char*>(a2.c_str()),  const_cast<char*>(a3.c_str()),
                      const_cast<char*>(a4.c_str()),  nullptr};
      pid_t pid = 0;
      const auto was = ::signal(sig, ignored ? SIG_IGN : SIG_DFL);  // kept across exec
      const int spawned = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ);
      ::signal(sig, was);
      ASSERT_EQ(spawned, 0);
      // Wait for the output to pass 256 KiB and a little more, then the signal.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      struct stat st {};
      while ((::stat(a2.c_str(), &st) != 0 || st.st_size < 300000) &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 300 * attempt));
      int status = 0;
      if (sig == SIGKILL) {
        // KILL lands between two writes here: a stopped process is never inside a
        // write to a regular file (only a signal that ends the process can cut
        // one short, at a page), so what a write leaves is what KILL leaves.
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        if (WIFEXITED(status)) continue;  // finished first
      }
      ASSERT_EQ(::kill(pid, sig), 0);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      const std::string out = slurp(a2);
      const std::string list = slurp(dir / "list");
      fs::remove_all(dir);
      if (ignored) {  // the run goes on to its end
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(out, whole.files.at("out.fso"));
        continue;
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;  // finished first
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_GT(out.size(), 0u);
      EXPECT_EQ(out.size() % pair, 0u) << out.size() << " bytes, pairs of " << pair;
      EXPECT_EQ(out, whole.files.at("out.fso").substr(0, out.size()));
      EXPECT_NE(list.find(" DAY,GMT,DELT,INCDAY,SOLARC..."), std::string::npos) << list;
      EXPECT_NE(list.find(" GRID       960   FSO"), std::string::npos) << list;
    }
  }
}
