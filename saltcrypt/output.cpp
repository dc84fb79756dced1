// SPDX-License-Identifier: MIT
#include "output.h"
#include "terminal.h"

#include <err.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

int failed_status = 1;

} // namespace

// A write that fails leaves no room for a locked field either: the
// status alone tells the caller.
void put_out(std::string_view s)
{
	if (!write_all(1, s)) {
		const int error = errno;
		end_early(true);
		fail(error, "cannot write to standard output");
	}
}

// One write, so that a failure never leaves a whole line behind it.  At
// the terminal the password was typed at, a line that would follow the
// typed text starts a line of its own; output to a pipe or a file keeps
// its bytes exactly.
void put_line(std::string_view text)
{
	char buf[max_hash + 1];
	const size_t fresh = line_break_due(1) ? 1 : 0;
	buf[0] = '\n';
	memcpy(buf + fresh, text.data(), text.size());
	buf[fresh + text.size()] = '\n';
	hold_signals();
	put_out(std::string_view(buf, fresh + text.size() + 1));
	line_out();
}

// The message says what went wrong first, so a locked field that cannot
// be written is not reported.
void fail(int error, const char *format, ...) // NOLINT(cert-dcl50-cpp): formats as err(3) does
{
	end_early();
	if (line_break_due(2) && write(2, "\n", 1) < 0) {
		// Nothing more can be reported than the message itself.
	}
	va_list args;
	va_start(args, format);
	errno = error;
	if (error != 0)
		verr(failed_status, format, args);
	verrx(failed_status, format, args);
}

void fail_with(int status)
{
	failed_status = status;
}
