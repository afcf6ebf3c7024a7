// jclpnt: bind the units of a unit list to the files named on the command line.
//
// Given:    NF   number of entries of the unit list (at most 90)
//           IU   the unit list: 5 the cards, 6 the listing, another positive U an
//                unformatted record file on unit U, -U a text file on unit U
// Returned: NF   the number of units recorded in IUA
// Publishes the binding in jclpntu, jclpntc, jclpnta, jclpntd, jclpntr and fills
// machtyp. Argument i belongs to entry i: "_" skips it, "input=<f>" or entry 5 binds
// the cards, "output=<f>" or entry 6 binds the listing (opened for appending), any
// other names the file of its unit. Prints the reconstructed command line. When no
// argument bound the cards, they are the first section of "Input_Cards", copied to
// "Ftn_Unit_5"; "Input_Cards" keeps the cards after the first separator card.
// Ends the run: "JCLPNT" -1 .. -7 (see the checks below).
//
// Notes:
//  1. Files are opened as they are met, so a run refused at a later argument may
//     already have created some of its files.
//  2. "Scratch" replaces "Input_Cards" by rename(2), what the move command does in
//     one directory, without a shell.
//  3. "Scratch" is cut after its last card, so it holds exactly the cards left,
//     whatever an earlier run left in it.
//  4. When the listing file cannot be opened, the listing stays on standard output
//     and a warning goes to standard error.
//
// jobctl/: the command line and the end of a run, for the program and the tools. A
// failure here ends the run.
#include "jobctl/jobctl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include <cstdio>
#include <cstring>
#include <string>

#include "records/machtyp.h"
#include "records/records.h"

Jclpntu jclpntu;
Jclpntc jclpntc;
Jclpntp jclpntp;
Jclpnta jclpnta;
Jclpntd jclpntd;
Jclpntr jclpntr;

namespace {

constexpr std::size_t LINELEN = 512;
constexpr std::size_t CARDLEN = 80;
constexpr int CARDSUNIT = 97;
constexpr int SCRATCHUNIT = 98;
constexpr const char* CARDFILE = "Input_Cards";
constexpr const char* UNIT5FILE = "Ftn_Unit_5";
constexpr const char* SCRATCHFILE = "Scratch";
constexpr std::string_view OUTPUTEQ = "output=";
constexpr std::string_view INPUTEQ = "input=";

std::string_view view(const Argtext& t) {
  return {t.data(), lentrim(t)};
}

void settext(Argtext& t, std::string_view s) {
  t.fill(' ');
  s.substr(0, t.size()).copy(t.data(), t.size());
}

bool begins(const Argtext& t, std::string_view prefix) {
  return std::string_view(t.data(), t.size()).starts_with(prefix);
}

// The argument in its prefixed form: prefix followed by the old text, cut to 128.
void prefix(Argtext& t, std::string_view p) {
  Argtext old = t;
  settext(t, p);
  std::memcpy(t.data() + p.size(), old.data(), t.size() - p.size());
}

std::string card80(const std::string& line) {
  std::string card(CARDLEN, ' ');
  line.copy(card.data(), CARDLEN);
  return card;
}

bool separator(std::string_view card) {
  return card.starts_with("+W 00") || card.starts_with("*EOR");
}

// The file the cards come from, as opened.
struct {
  std::string name;
  bool created = false;
} CARDSOURCE;

void cardsfrom(int u) {
  CARDSOURCE.name = uname(u);
  CARDSOURCE.created = ucreated(u);
}

// Copies the first section of "Input_Cards" to unit 5 and keeps the rest.
void cardsection() {
  uopenx(CARDUNIT, UNIT5FILE, Form::formatted, Status::work);
  uopenx(CARDSUNIT, CARDFILE, Form::formatted);
  cardsfrom(CARDSUNIT);
  uopenx(SCRATCHUNIT, SCRATCHFILE, Form::formatted, Status::work);
  urewind(CARDUNIT);
  urewind(CARDSUNIT);
  urewind(SCRATCHUNIT);
  std::string line;
  while (ureadln(CARDSUNIT, line)) {
    const std::string card = card80(line);
    if (!separator(card)) {
      uwriteln(CARDUNIT, card);
      continue;
    }
    uendfile(CARDUNIT);
    urewind(CARDUNIT);
    while (ureadln(CARDSUNIT, line)) uwriteln(SCRATCHUNIT, card80(line));
    uendfile(SCRATCHUNIT);
    uclose(CARDSUNIT);
    uclose(SCRATCHUNIT);
    std::rename(SCRATCHFILE, CARDFILE);  // its result is not examined
    return;
  }
  // No separator card: this run takes every card and "Input_Cards" is left empty.
  uendfile(CARDUNIT);
  urewind(CARDUNIT);
  urewind(CARDSUNIT);
  uendfile(CARDSUNIT);
  uclose(CARDSUNIT);
  uclose(SCRATCHUNIT);
}

// One line on standard error naming what a refusal of the command line objects to:
// the termination line alone does not say which argument.
void refusal(const std::string& why) {
  notice("the command line: " + why);
}

std::string argument(int i) {
  return "argument " + std::to_string(i) + " \"" + std::string(getarg(i)) + "\"";
}

// The file a unit is open on, or a file named, by device and inode.
struct Ident {
  bool have = false;
  std::uint64_t dev = 0, ino = 0;
  bool operator==(const Ident& o) const { return have && o.have && dev == o.dev && ino == o.ino; }
};

Ident named(const char* name) {
  struct stat st {};
  if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// One file bound to two units of which one is written (OUT: the records, and the
// listing): the run would overwrite its input, its cards or its other output. Refused
// before anything is written, naming both arguments, with the listing on standard
// output when the listing file is one of them.
void aliases(const int (&argof)[MAXUNIT + 1], std::span<const word> OUT, bool cardsection) {
  struct File {
    int arg;  // 0: a file of the cards' own (Input_Cards, Ftn_Unit_5)
    const char* name;
    bool written;
    Ident id;
  };
  File f[MAXUNIT + 3];
  int n = 0;
  for (int u = 1; u <= MAXUNIT; ++u) {
    if (argof[u] == 0 || !uisopen(u)) continue;
    std::uint64_t dev = 0, ino = 0;
    if (!uidentity(u, dev, ino)) continue;
    const bool written = u == LISTUNIT || std::find(OUT.begin(), OUT.end(), word{u}) != OUT.end();
    f[n++] = {argof[u], nullptr, written, {true, dev, ino}};
  }
  if (cardsection) {
    f[n++] = {0, CARDFILE, false, named(CARDFILE)};
    f[n++] = {0, UNIT5FILE, false, named(UNIT5FILE)};
  }
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      if (!(f[a].written || f[b].written) || !(f[a].id == f[b].id)) continue;
      const auto what = [](const File& x) {
        return x.arg > 0 ? argument(x.arg) : std::string("the card file ") + x.name;
      };
      if (argof[LISTUNIT] == f[a].arg || argof[LISTUNIT] == f[b].arg) {
        jclpntr.STDOUT = LTRUE;  // the listing goes to standard output, not the file
        uclose(LISTUNIT);
      }
      refusal(what(f[b]) + " is the same file as " + what(f[a]) + ": nothing written");
      Line l;
      l.text(" ONE FILE BOUND TWICE: ").text(what(f[a])).text(" AND ").text(what(f[b]));
      uwriteln(LISTUNIT, l.view());
      xit("JCLPNT", -8);
    }
}

// Writes the reconstructed command line; false when it had to be cut at 512.
bool cmdline(int NARGS) {
  char LINE[LINELEN];
  std::memset(LINE, ' ', LINELEN);
  const std::string_view arg0 = getarg(0).substr(0, LINELEN);
  arg0.copy(LINE, LINELEN);
  std::size_t N = arg0.size();
  while (N > 0 && LINE[N - 1] == ' ') --N;
  for (int i = 1; i <= NARGS; ++i) {
    const Argtext& A = jclpnta.ARG[i];
    if (i == 1 && N < LINELEN) LINE[N++] = '(';
    const std::size_t M = lentrim(A);
    if (M == A.size()) {
      uwriteln(LISTUNIT, "");
      uwriteln(LISTUNIT, "*** WARNING: FILE NAME ");
      Line l;
      l.blanks(4).text({A.data(), A.size()});
      uwriteln(LISTUNIT, l.view());
      uwriteln(LISTUNIT, "*** TRUNCATED ON RECONSTRUCTED COMMAND LINE.");
      refusal(argument(i).substr(0, 40) + "... has " + std::to_string(getarg(i).size()) +
              " characters; a file name has at most " + std::to_string(A.size() - 1));
      xit("JCLPNT", -7);
    }
    if (N + M + 1 > LINELEN) {
      std::memcpy(LINE + N, A.data(), std::min(M, LINELEN - N));
      Line l;
      l.text("0** ").text({LINE, LINELEN});
      uwriteln(LISTUNIT, l.view());
      uwriteln(LISTUNIT, "");
      uwriteln(LISTUNIT, "*** WARNING: RECONSTRUCTED COMMAND LINE TRUNCATED TO 512 CHARACTERS.");
      return false;
    }
    std::memcpy(LINE + N, A.data(), M);
    LINE[N + M] = i == NARGS ? ')' : ',';
    N += M + 1;
  }
  Line l;
  if (ltest(jclpntr.STDOUT))
    l.text("0** ").text({LINE, N});
  else
    l.text(" ** ").text({LINE, N}).text(" **");
  uwriteln(LISTUNIT, l.view());
  return true;
}

}  // namespace

void jclpnt(word& NF, std::span<const word> IU, std::span<const word> OUT, void (*bound)()) {
  for (int u = 0; u <= MAXUNIT; ++u) jclpntu.IUA[u] = jclpntu.IUST[u] = 0;
  bool STDIN = false;
  int cardarg = 0;              // the argument that bound the card file
  int argof[MAXUNIT + 1] = {};  // the argument that bound each unit
  jclpntr.STDOUT = LTRUE;
  uwriteonly(LISTUNIT);
  for (const word u : OUT) uwriteonly(static_cast<int>(u));
  // The other units of the list are only read (a pipe among them opened read-only).
  for (const word u : IU) {
    const word K = u < 0 ? -u : u;
    if (K >= 1 && K <= MAXUNIT && K != LISTUNIT &&
        std::find(OUT.begin(), OUT.end(), K) == OUT.end())
      ureadonly(static_cast<int>(K));
  }
  if (NF > MAXNF) {
    refusal("the program binds " + std::to_string(NF) + " units, at most " + std::to_string(MAXNF));
    xit("JCLPNT", -1);
  }

  word LIST[MAXNF + 1] = {};
  const int nf = static_cast<int>(std::max<word>(NF, 0));
  for (int i = 1; i <= nf; ++i)
    LIST[i] = static_cast<std::size_t>(i - 1) < IU.size() ? IU[i - 1] : 0;

  const int NARGS = nargs();
  if (NARGS > NF) {
    refusal(std::to_string(NARGS) + " arguments, at most " + std::to_string(NF) + ": " +
            argument(static_cast<int>(NF) + 1) + " has no file to bind");
    xit("JCLPNT", -2);
  }
  for (int i = 1; i <= nf; ++i) STDIN = STDIN || LIST[i] == CARDUNIT;
  for (int i = 1; i <= nf; ++i) {
    const word J = LIST[i] < 0 ? -LIST[i] : LIST[i];
    if (STDIN && (J == CARDSUNIT || J == SCRATCHUNIT)) {
      refusal("the program's units include unit " + std::to_string(J) +
              ", which the cards need for their work");
      xit("JCLPNT", -3);
    }
    if (J >= 1 && J <= MAXUNIT) jclpntc.FD[J] = i + 2;
  }

  machtyp.MACHINE = me32o64();
  machtyp.INTSIZE = inteflt();

  word count = 0;
  for (int i = 1; i <= nf; ++i) {
    if (LIST[i] != CARDUNIT && LIST[i] != LISTUNIT) continue;
    jclpntu.IUA[++count] = LIST[i];
    jclpntu.IUST[LIST[i]] = -1;
  }
  NF = count;

  for (int i = 1; i <= NARGS; ++i) {
    const word U = LIST[i];
    Argtext& A = jclpnta.ARG[i];
    settext(A, getarg(i));
    if (view(A) == "_") continue;
    if (i == 1 && ltest(jclpntd.LDIR)) dirtst(A, jclpntd.LDIR, jclpntd.LENDIR, jclpntd.DIRNAM);
    for (int j = 1; j < i; ++j)
      if (jclpnta.ARG[j] == A) {
        refusal(argument(i) + " repeats " + argument(j) + ": one file, one unit");
        xit("JCLPNT", -4);
      }

    if (U == LISTUNIT || begins(A, OUTPUTEQ)) {
      jclpntr.STDOUT = LFALSE;
      std::string name(view(A));
      if (begins(A, OUTPUTEQ))
        name.erase(0, OUTPUTEQ.size());
      else
        prefix(A, OUTPUTEQ);
      word IOS = 0;
      argof[LISTUNIT] = i;
      ofappnd(LISTUNIT, name, Form::formatted, IOS);
      if (IOS != 0) {
        notice(ioerror("open", name, static_cast<int>(IOS)) +
               "; the listing stays on standard output");
      }
      continue;
    }
    if (U == CARDUNIT || begins(A, INPUTEQ)) {
      if (!STDIN) {
        refusal(argument(i) + " binds the card file, which " +
                (cardarg > 0 ? argument(cardarg) + " bound already"
                             : std::string("this program reads from Input_Cards only")));
        xit("JCLPNT", -5);
      }
      cardarg = i;
      std::string name(view(A));
      if (begins(A, INPUTEQ))
        name.erase(0, INPUTEQ.size());
      else
        prefix(A, INPUTEQ);
      uopenx(CARDUNIT, name, Form::formatted);
      argof[CARDUNIT] = i;
      cardsfrom(CARDUNIT);
      STDIN = false;
      continue;
    }
    if (U == 0) {
      refusal(argument(i) + " is for unit 0, which binds no file");
      xit("JCLPNT", -6);
    }
    NF = NF + 1;
    const int K = static_cast<int>(U < 0 ? -U : U);
    const Form form = U < 0 ? Form::formatted : Form::unformatted;
    if (!(i == 1 && ltest(jclpntd.LDIR))) {
      if (ltest(jclpntp.APPNDMD)) {
        word IOS = 0;
        ofappnd(K, view(A), form, IOS);
      } else {
        uopenx(K, view(A), form);
      }
    }
    jclpntu.IUST[K] = U < 0 ? -1 : 1;
    jclpntu.IUA[NF] = K;
    argof[K] = i;
  }

  aliases(argof, OUT, STDIN);
  cmdline(NARGS);
  if (bound != nullptr) bound();
  if (STDIN) cardsection();
}

Cardsource cardsource() {
  return {CARDSOURCE.name, CARDSOURCE.created};
}
