// SPDX-License-Identifier: MIT
// What saltcrypt writes on its standard descriptors besides the prompt:
// the hash line, and the one line on standard error that ends a failed
// run, after what the terminal and standard output still need.
#ifndef SALTCRYPT_OUTPUT_H
#define SALTCRYPT_OUTPUT_H

#include <cstddef>
#include <string_view>

// Room for a hash and its NUL; libcrypt's are at most 383 bytes.
constexpr size_t max_hash = 512;

// Settings and options are quoted in messages as shown() has them:
// printable ASCII only, so that none can drive a terminal, and cut after
// max_shown characters, so that the message stays one line.
constexpr size_t max_shown = 40;
const char *shown(const char *s, char (&out)[max_shown + 4]);

// Writes all of s to standard output, or ends the run.
void put_out(std::string_view s);

// Writes text and a newline to standard output in one write, on a line
// of its own at the terminal the password was typed at: the run's last
// line, after which no locked field is due.  text is shorter than
// max_hash.
void put_line(std::string_view text);

// Ends the run with status 1, or the status given to fail_with: the
// message, and the system's reason for error when it is not 0, on a line
// of its own on standard error, after the terminal is put back and the
// locked field written where one is due.
[[noreturn]] [[gnu::format(printf, 2, 3)]] void fail(int error, const char *format, ...);
void fail_with(int status);

#endif
