// The output file of a tool (recselect, rec2nc), written whole or not at all.
//
// OUT is resolved through its symbolic links first (a loop is refused with ELOOP),
// then:
//  - a regular file, or a name that does not exist yet: the new file is written as
//    a temporary beside it, an unnamed one (O_TMPFILE) where the file system has
//    them and the tool writes through a descriptor, else one named ".TOOL.XXXXXX"
//    (short, so that any OUT name a folder takes leaves room for it), and takes
//    OUT's name by rename(2) only when it is whole and on the disk. It gets the mode of the OUT it
//    replaces (and its owner and group where the process may give them), else 0666 less the umask.
//    An OUT with other hard links is replaced too: its other names keep the older file.
//  - an existing file that is not a regular one (a device, a FIFO): written in
//    place, opened write-only, never renamed over; a FIFO without a reader is an
//    error at once. A tool that writes through a name (a library that opens the
//    file and seeks in it) refuses it (ESPIPE).
//  - a folder: EISDIR.
// INT, TERM, HUP, QUIT, ALRM, USR1, USR2 and XCPU take a named temporary away and
// end the process by the same signal (a signal ignored when the tool started stays
// ignored); XFSZ is ignored, so that a write beyond the file-size limit fails with
// EFBIG and the tool reports it. An unnamed temporary leaves nothing whatever ends
// the process, even KILL; a named one is left only by KILL (or a crash). (A named
// file once unlinked cannot be linked again: only O_TMPFILE makes one that can.)
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

namespace outfile {

// A file OUT may not be (an input, the card): its device and inode.
struct Other {
  dev_t dev = 0;
  ino_t ino = 0;
};

// How the tool writes: through fd(), or through path() by a library that opens the
// file by its name and seeks in it (netCDF, whose HDF5 layer cannot create a file
// through a /proc/self/fd name of an unnamed one).
enum class Through { descriptor, name };

// Begins writing OUT for the tool `tool` (the temporary's name). Returns 0, the
// system's error number, or -1 - k when OUT is others[k] under some name.
int begin(const std::string& out, std::span<const Other> others, const char* tool, Through how);
// The descriptor to write to, open for reading and writing on a temporary.
int fd();
// The name of the file being written (Through::name).
std::string path();
// Whether OUT is written in place (a device, a FIFO).
bool inplace();
// Ends the writing: the temporary takes OUT's name (on the disk first), or the file
// written in place is closed. Returns 0 or the system's error number; after an
// error, discard() takes the temporary away.
int finish();
// Takes the temporary away (nothing when there is none or it took OUT's name).
void discard();

// Writes n bytes to fd, on through partial writes; false with errno set when a
// write fails.
bool writeall(int fd, const char* p, std::size_t n);

}  // namespace outfile
