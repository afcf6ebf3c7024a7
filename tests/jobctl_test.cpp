// Job control: the termination line and its ends, the refusals of the binding that
// the program's own unit list cannot reach, and the machine description.
#include "jobctl/jobctl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "jobctl/jclpnt.h"
#include "records/machtyp.h"
#include "records/records.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

using testutil::slurp;

// The listing of xit(name, code) run with unit 6 appended to a file.
void xitto(const fs::path& p, std::string_view name, word code) {
  word ios = 0;
  // Unit 6 has to be connected before the first write, so that "before" and the termination line
  // land in the same file. "before" then shows that xit adds to the listing and does not replace
  // it.
  ofappnd(6, p.string(), Form::formatted, ios);
  uwriteln(6, "before");
  xit(name, code);
}

// The columns add up to 1 + 8 + 7 + 8 + 72 + 8 = 104. Nothing is padded here, so name8 and code8
// must each come in at exactly 8 characters.
std::string line104(const std::string& name8, char mark, const char* code8) {
  std::string l = "0" + std::string(8, mark) + "  END  " + name8 + std::string(72, mark) + code8;
  return l;
}

}  // namespace

// The rows at -100 and -101 sit on either side of the limit: the first still aborts, the second
// exits with 0 although its line keeps the asterisks of a negative code. Names are padded or cut
// to 8 characters, and -10000000, nine characters long, overflows its 8 columns into asterisks.
TEST(Xit, TerminationLineAndExitStatus) {
  struct Case {
    const char* name;
    word code;
    int status;
    const char* name8;
    const char* code8;
  } cases[] = {
      {"VELDRAN", 0, 0, "VELDRAN ", "       0"},
      {"JCLPNT", -1, ABORT_STATUS, "JCLPNT  ", "      -1"},
      {"JCLPNT", -2, ABORT_STATUS, "JCLPNT  ", "      -2"},
      {"X", -100, ABORT_STATUS, "X       ", "    -100"},
      {"X", -101, 0, "X       ", "    -101"},
      {"TOOLONGNAME", 7, 0, "TOOLONGN", "       7"},
      {"X", -10000000, 0, "X       ", "********"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.code));
    const fs::path p = testutil::tmpname("veldran_xit_");
    // The unit appends, so a leftover file would put its text ahead of "before".
    fs::remove(p);
    // An empty pattern matches whatever is on standard error, so rows with status 0 leave that
    // text unchecked.
    const char* notice = c.status == ABORT_STATUS ? "ABORT" : "";
    // The call ends its process, so it runs in a child and the file p carries the listing back to
    // the parent.
    EXPECT_EXIT(xitto(p, c.name, c.code), ::testing::ExitedWithCode(c.status), notice);
    const std::string want = "before\n" + line104(c.name8, c.code >= 0 ? '-' : '*', c.code8) + "\n";
    const std::string got = slurp(p);
    EXPECT_EQ(got, want);
    // With "before" the first newline is at 6 and the whole text is 7 + 104 + 1 = 112 bytes, so
    // 112 - 6 - 2 = 104.
    EXPECT_EQ(got.size() - got.find('\n') - 2, 104u);  // the termination line's columns
    fs::remove(p);
  }
}

TEST(Xit, AbortAndStopWithAMessage) {
  EXPECT_EXIT(xabort(), ::testing::ExitedWithCode(ABORT_STATUS), "ABORT");
  EXPECT_EXIT(xstop("REVERSE CALLED WITH INVALID NBYTES"), ::testing::ExitedWithCode(ABORT_STATUS),
              "REVERSE CALLED WITH INVALID NBYTES");
}

TEST(Jclpnt, RefusalsOfTheUnitList) {
  struct Case {
    const char* what;
    word nf;
    std::vector<word> units;
    std::vector<const char*> args;
    const char* code;
  } cases[] = {
      {"more than 90 units", 91, std::vector<word>(91, 1), {}, "      -1"},
      {"unit 97 with unit 5", 2, {5, 97}, {}, "      -3"},
      {"unit -98 with unit 5", 2, {-98, 5}, {}, "      -3"},
      {"an argument for unit 0", 2, {0, 6}, {"f"}, "      -6"},
      {"an input= argument without unit 5", 2, {1, 6}, {"input=c"}, "      -5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The child process also keeps the change of directory and the arguments given to setargs away
    // from the other tests. jclpnt writes to its first parameter, hence the local copy of nf.
    EXPECT_EXIT(
        {
          std::vector<char*> argv{const_cast<char*>("prog")};
          for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
          fs::current_path(fs::temp_directory_path());
          setargs(static_cast<int>(argv.size()), argv.data());
          word nf = c.nf;
          jclpnt(nf, c.units);
        },
        ::testing::ExitedWithCode(ABORT_STATUS), "ABORT");
  }
}

// This call runs in the test process itself, since the tables it fills are read afterwards.
// setargs must come first: jclpnt is handed only the unit list and takes the file names from
// there.
TEST(Jclpnt, FormattedAndUnformattedUnitsAndPublishedState) {
  const fs::path dir = testutil::tmpname("veldran_jcl_");
  fs::create_directories(dir);
  fs::current_path(dir);
  char prog[] = "prog", a1[] = "recs", a2[] = "text", a3[] = "_";
  char* argv[] = {prog, a1, a2, a3};
  setargs(4, argv);
  word nf = 4;
  const word units[] = {3, -4, 6, 7};
  jclpnt(nf, units);
  EXPECT_EQ(nf, 3);  // unit 6 from the list, then units 3 and 4 from arguments
  EXPECT_EQ(jclpntu.IUA[1], 6);
  EXPECT_EQ(jclpntu.IUA[2], 3);
  // The list gives -4, but IUA holds the unit without its sign; the sign shows in IUST, 1 for unit
  // 3 and -1 for unit 4.
  EXPECT_EQ(jclpntu.IUA[3], 4);
  EXPECT_EQ(jclpntu.IUST[3], 1);
  EXPECT_EQ(jclpntu.IUST[4], -1);
  EXPECT_EQ(jclpntu.IUST[6], -1);
  // The argument "_" leaves unit 7 unconnected, which is why nf drops from 4 to 3.
  EXPECT_EQ(jclpntu.IUST[7], 0);
  EXPECT_EQ(jclpntc.FD[7], 6);
  EXPECT_EQ(jclpntr.STDOUT, LTRUE);
  EXPECT_EQ(machtyp.MACHINE, 1);
  EXPECT_EQ(machtyp.INTSIZE, 1);
  EXPECT_TRUE(uisopen(3));
  EXPECT_TRUE(fs::exists(dir / "recs"));
  EXPECT_FALSE(fs::exists(dir / "Input_Cards"));  // unit 5 is not in the list
  uclose(3);
  uclose(4);
  // Step out before deleting: a process whose working directory is gone can no longer resolve
  // relative names.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
}

TEST(Jclpnt, InputArgumentInTheFirstPosition) {
  const fs::path dir = testutil::tmpname("veldran_jin_");
  fs::create_directories(dir);
  fs::current_path(dir);
  // Written after the change of directory and before jclpnt, which connects unit 5 to this
  // relative name.
  testutil::spit("cards", "a card\n");
  char prog[] = "prog", a1[] = "input=cards";
  char* argv[] = {prog, a1};
  setargs(2, argv);
  word nf = 4;
  const word units[] = {1, 2, 5, 6};
  jclpnt(nf, units);
  EXPECT_EQ(nf, 2);  // units 5 and 6, from the unit list
  EXPECT_EQ(jclpntu.IUA[1], 5);
  EXPECT_EQ(jclpntu.IUA[2], 6);
  // Entries past the count must be cleared: the test above, run in the same process, leaves unit 4
  // in this slot.
  EXPECT_EQ(jclpntu.IUA[3], 0);
  EXPECT_FALSE(uisopen(1));
  EXPECT_EQ(jclpntr.STDOUT, LTRUE);
  std::string card;
  ASSERT_TRUE(ureadln(5, card));
  EXPECT_EQ(card, "a card");
  EXPECT_FALSE(fs::exists(dir / "Input_Cards"));
  uclose(5);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
}

TEST(Machine, Probes) {
  EXPECT_EQ(me32o64(), 1);
  EXPECT_EQ(inteflt(), 1);
  EXPECT_EQ(lendian(), LTRUE);
}

TEST(Dirtst, APathThatIsNoDirectoryLeavesDirectoryModeOff) {
  const fs::path dir = testutil::tmpname("veldran_dir_");
  fs::create_directories(dir);
  fs::current_path(dir);
  Argtext arg;
  // copy adds neither padding nor a terminator, so the blanks must be there beforehand.
  arg.fill(' ');
  std::string_view("some file; touch injected").copy(arg.data(), arg.size());
  // Both start with values other than those expected, so the checks pass only if dirtst sets them.
  word ldir = LTRUE, lendir = 0;
  Argtext name{};
  dirtst(arg, ldir, lendir, name);  // no test command on this machine: not a directory
  EXPECT_EQ(ldir, LFALSE);
  // The length runs to the last nonblank character and counts the inner blanks: 10 for "some
  // file;", 6 for " touch" and 9 for " injected".
  EXPECT_EQ(lendir, 25);
  // Had a shell split the text at the semicolon, touch would have created this file in the working
  // directory.
  EXPECT_FALSE(fs::exists(dir / "injected"));
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
}
