// The station front's connection to one remote user: standard input and
// output as a node hands them over (a pipe, a pty or a socket), read and
// written as raw bytes, and the process set-up such a link needs.  Linux
// nodes only; there is no Windows body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace link_io {

// Prepares a process that a node started with whatever it inherited: a
// broken pipe becomes a write error instead of a signal, SIGCHLD is back to
// its default (ax25d leaves it ignored, which would make child statuses
// vanish), hang-up and termination set a flag the waits below notice, and
// the file-creation mask is set so that files and directories made by
// children get no more than `file_mode` and `dir_mode`, whatever the mask
// the process inherited (ax25d leaves 0).  Descriptors 0, 1, 2 that are closed are opened on /dev/null,
// so that no file the front opens lands on them.
void prepare_process(unsigned file_mode, unsigned dir_mode);

// Points standard error at /dev/null: an inetd-style start may have left
// the link there, and no warning of the platform layer is for the user.
void silence_standard_error();

// True once SIGHUP or SIGTERM has arrived.
bool stop_requested();

constexpr int kTimedOut = -2;
constexpr int kLinkError = -1;

// Reads what is there (at most `size` bytes) from standard input, waiting at
// most timeout_ms (negative: no limit; 0: only what is there already).
// Gives the count, 0 at the end of the input or a hang-up, kTimedOut, or
// kLinkError (also after a stop request, which ends a wait at once).
long read_link(unsigned char* buffer, size_t size, int timeout_ms);

// Writes all bytes to standard output in one call where the system allows
// it, so that a YAPP frame leaves as one piece.  A peer that takes none of
// them for timeout_ms (negative: no limit) is gone, as is one after a stop
// request: false, and the write ends at once.  The process never waits in
// the system's write itself.
bool write_link(const void* bytes, size_t size, int timeout_ms);

// True when nobody can receive what is written any more: the output side
// reports a hang-up or an error, and no byte the user sent waits unread
// (his type-ahead stays his).  The end of the input alone is no hang-up: a
// peer that half-closed after its last line still gets the reply to it.
bool link_hung_up();

// Where the peer of standard input is on the network, as "192.0.2.7:4711"
// or "[2001:db8::7]:4711"; empty where the link gives no such address (a
// pipe, a pseudo-terminal, a local socket).
std::string peer_address();

// Monotonic milliseconds, for timeouts.
int64_t now_ms();
void sleep_ms(int ms);

}  // namespace link_io
