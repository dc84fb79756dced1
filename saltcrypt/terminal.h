// SPDX-License-Identifier: MIT
// Standard input, and the terminal it may be: the password read a line
// at a time, its typing hidden at a terminal, the terminal put back on
// every way out, signals included, and what the screen and standard
// output still need when a run ends early.
#ifndef SALTCRYPT_TERMINAL_H
#define SALTCRYPT_TERMINAL_H

#include "platform.h"

#include <cstddef>
#include <string_view>

// The longest password taken, in bytes: the longest passphrase libcrypt
// accepts.  A password buffer holds it and its NUL.
#ifdef CRYPT_MAX_PASSPHRASE_SIZE
constexpr size_t max_pass = CRYPT_MAX_PASSPHRASE_SIZE - 1;
#else
constexpr size_t max_pass = 511;
#endif

// What saltcrypt asks for the password with.
constexpr const char *prompt = "Password to be encrypted: ";

// Whether descriptor a is a terminal, and b the same one.
bool same_terminal(int a, int b);

// Writes all of s to fd, finishing short writes and waiting on a
// descriptor left non-blocking, and tells whether it could.
bool write_all(int fd, std::string_view s);

// Guards the run from here to its end.  On SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGALRM or SIGPIPE the terminal is put back, pass wiped, the
// locked field written, and the signal raised again, so that the caller
// sees its status.  SIGTSTP, SIGTTIN and SIGTTOU put the terminal back
// before the stop, and hide the typing again after it.
//
// With quiet, a run that ends without its hash line leaves a password
// field that no password verifies against on standard output, so that a
// script that stores "$(saltcrypt -q ...)" without looking at the status
// locks the account instead of opening it.  As crypt(3)'s failure token,
// it never equals the salt argument: "*0", or "*1" when that begins with
// "*0".
void guard(bool quiet, const char *salt_arg, char (&pass)[max_pass + 1]);

// How the password is asked for: the prompt, whether it goes to standard
// output, and whether a hash is made of it, for which a hidden password
// is typed twice.
struct asking {
	const char *prompt;
	bool on_stdout;
	bool twice;
};

// What a read of the password came to.
enum class typed { ok, unreadable, nul, too_long, empty, differ, unhidden, unwritable };

struct password {
	size_t n = 0; // its length
	typed how = typed::ok;
	int error = 0; // the system's reason, for unreadable, unhidden and unwritable
};

// Takes the first line of standard input, without its newline, into
// pass.  At a terminal whose echo is on, the typing is hidden, the
// prompt shown where the person looks, and, to make a hash, the password
// asked for again.  Nothing past the newline is consumed, so the next
// reader of the same file or terminal gets the next line.  Whatever is
// refused is wiped, and the terminal is as it was on return.
password read_password(char (&pass)[max_pass + 1], const asking &a);

// Whether a line written to fd, 1 or 2, must first end a line that the
// run left open on the screen: typed text that no newline ended, or, for
// a message, the prompt.  Output to a pipe or a file keeps its bytes.
bool line_break_due(int fd);

// The hash line is about to go out, and then is out: no signal comes
// between its write and the locked field's end.
void hold_signals();
void line_out();

// The run ends early: the terminal is put back and the locked field, if
// one is due, written, once.  With output_failed, standard output could
// not be written, which leaves no room for a field either.
void end_early(bool output_failed = false);

#endif
