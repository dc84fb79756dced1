// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

bool same_terminal(int a, int b)
{
	termios t{};
	struct stat x {};
	struct stat y {};
	return tcgetattr(a, &t) == 0 && fstat(a, &x) == 0 && fstat(b, &y) == 0 && S_ISCHR(y.st_mode) &&
	       x.st_rdev == y.st_rdev;
}

namespace {

// Tells whether a read or write on fd that failed with errno should be
// made again: after a signal whose handler does not restart calls, as a
// sanitizer's or a debugger's may not, or once a descriptor that the
// caller left non-blocking is ready.
bool again(int fd, short events)
{
	if (errno == EINTR)
		return true;
	if (errno != EAGAIN && errno != EWOULDBLOCK)
		return false;
	pollfd p{fd, events, 0};
	return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

} // namespace

bool write_all(int fd, std::string_view s)
{
	while (!s.empty()) {
		ssize_t w = write(fd, s.data(), s.size());
		if (w < 0 && again(fd, POLLOUT))
			continue;
		if (w < 0)
			return false;
		s = {s.data() + w, s.size() - static_cast<size_t>(w)}; // unchecked, as byte_at() in salt_arg.cpp
	}
	return true;
}

namespace {

// How much of an over-long line is drained from a pipe, socket or
// terminal.  A terminal holds at most 4 KiB of a line, so one is always
// drained whole; /dev/zero is not read forever.  A regular file is
// drained to the line's end, which costs next to nothing in large blocks.
constexpr size_t max_line = size_t{64} * 1024;

// The terminal as the caller left it, and with its typing hidden.  While
// touched, it may be hidden and is put back on the way out; while
// hiding, it is hidden again after a stop.  A signal's handler reads all
// of this.
termios shown{};
termios hidden{};
volatile sig_atomic_t touched = 0;
volatile sig_atomic_t hiding = 0;
const char *volatile asked = nullptr; // the prompt shown while hiding

// What a signal wipes: the password, and its second typing.
char *volatile secrets[2] = {nullptr, nullptr};

// The locked field that standard output still needs, or null.
const char *volatile field = nullptr;

// Where the screen's cursor may stand: after the prompt on standard
// output, until the terminal echoes the newline that ends its line; and
// after typed text, or a prompt for hidden typing, that no echoed newline
// has ended.
bool prompted = false;
bool line_echoed = false;
volatile sig_atomic_t open_line = 0;

// Held signals, and the mask they were held from.
sigset_t unheld;
bool held = false;

// The descriptor to show the terminal what is not standard output's:
// standard error when that is the terminal, else the terminal's own.
int screen()
{
	return same_terminal(0, 2) ? 2 : 0;
}

// Shows the person at the terminal a prompt for hidden typing, on a line
// of its own.  Standard input may be open for reading only: then
// standard output, where that is the terminal.
void ask(const char *prompt)
{
	asked = prompt;
	const std::string_view text(prompt);
	const std::string_view fresh = open_line != 0 ? "\n" : "";
	open_line = 0;
	int fd = screen();
	if (!write_all(fd, fresh) || !write_all(fd, text)) {
		if (fd == 0 && same_terminal(0, 1)) {
			(void)write_all(1, fresh);
			(void)write_all(1, text);
		}
	}
	open_line = 1;
}

// The locked field, once, on a line of its own at the terminal.
void put_field()
{
	const char *f = field;
	field = nullptr;
	if (f == nullptr)
		return;
	const char line[] = {'\n', f[0], f[1], '\n'};
	const size_t from = line_break_due(1) ? 0 : 1;
	(void)write_all(1, std::string_view(line + from, sizeof line - from));
}

void show_typing()
{
	hiding = 0;
	asked = nullptr;
	if (touched != 0)
		(void)tcsetattr(0, TCSANOW, &shown);
	touched = 0;
}

void on_signal(int sig, siginfo_t *, void *context);

// saltcrypt's handler, or with ours false the default action.
struct sigaction handler(bool ours)
{
	struct sigaction sa {};
	if (ours) {
		sa.sa_sigaction = on_signal;
		sa.sa_flags = SA_SIGINFO | SA_RESTART;
		// Nothing interrupts the handler, which every signal here shares.
		sigfillset(&sa.sa_mask);
	} else {
		sa.sa_handler = SIG_DFL;
	}
	return sa;
}

void handle(int sig, bool ours)
{
	const struct sigaction sa = handler(ours);
	(void)sigaction(sig, &sa, nullptr);
}

// Calls only what is async-signal-safe.
void on_signal(int sig, siginfo_t *, void *context)
{
	const int saved = errno;
	const bool stop = sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
	if (touched != 0)
		(void)tcsetattr(0, TCSANOW, &shown);
	if (!stop) {
		for (char *s : secrets)
			if (s != nullptr)
				wipe(s, max_pass + 1);
		put_field();
	}
	handle(sig, false);
	(void)raise(sig);
	// Unheld, the signal takes its default action here: the run ends, or
	// stops until it is continued.  A stop is discarded where the process
	// group is orphaned, and every signal where saltcrypt is a
	// namespace's init, as in a container.
	(void)sigprocmask(SIG_SETMASK, &static_cast<ucontext_t *>(context)->uc_sigmask, nullptr);
	if (!stop)
		_exit(128 + sig);
	handle(sig, true);
	// After a stop the shell has moved on to a line of its own.
	open_line = 0;
	if (hiding != 0 && tcsetattr(0, TCSANOW, &hidden) == 0 && asked != nullptr)
		ask(asked);
	errno = saved;
}

// Whether standard input is a regular file that can seek: it is read in
// blocks and its offset set back to just past the newline.  Some FUSE
// and /proc files are regular but cannot seek; they are read as a pipe is.
bool seekable_file()
{
	struct stat st {};
	return fstat(0, &st) == 0 && S_ISREG(st.st_mode) && lseek(0, 0, SEEK_CUR) >= 0;
}

// What a read of a line brought: its bytes, whether its newline came, and
// the system's error.  Neither, and fewer bytes than asked for, is the
// end of the input.
struct line {
	size_t n = 0;
	bool ended = false;
	int error = 0;
};

// Reads standard input into buf, up to size bytes or through the newline,
// which is not kept; nothing past the newline is consumed.  A seekable
// file is read in blocks and its offset set back to just past the
// newline; a pipe, socket or terminal is read a byte at a time.
line read_line(char *buf, size_t size, bool file)
{
	line l;
	while (!l.ended && l.n < size) {
		ssize_t r = read(0, buf + l.n, file ? size - l.n : 1);
		if (r < 0 && again(0, POLLIN))
			continue;
		if (r <= 0) {
			l.error = r < 0 ? errno : 0;
			break;
		}
		size_t len = static_cast<size_t>(r);
		// A byte at a time, a call of memchr would cost more than the byte.
		const char *nl = len == 1 ? (buf[l.n] == '\n' ? buf + l.n : nullptr)
					  : static_cast<const char *>(memchr(buf + l.n, '\n', len));
		if (nl != nullptr) {
			size_t past = len - static_cast<size_t>(nl - (buf + l.n)) - 1;
			len -= past + 1;
			l.ended = true;
			if (past > 0 && lseek(0, -static_cast<off_t>(past), SEEK_CUR) < 0)
				l.error = errno;
		}
		l.n += len;
	}
	return l;
}

// Reads and drops the rest of an over-long line, n bytes of which are in,
// so that no piece of a password is left for a shell to run: a file to
// the line's end, a pipe, socket or terminal to max_line bytes of the
// line.  Tells how the line ended.
line drain(bool file, size_t n)
{
	char chunk[max_line];
	size_t used = 0; // how much of chunk has held input
	line d;
	while (!d.ended && d.error == 0 && (file || n < max_line)) {
		size_t want = file ? sizeof chunk : max_line - n;
		d = read_line(chunk, want, file);
		used = std::max(used, d.n);
		n += d.n;
		if (!d.ended && d.n < want)
			break;
	}
	wipe(chunk, used);
	return d;
}

// Reads one line into pass, and judges it: an over-long line, or one
// holding a NUL, is refused and wiped.  Tells, in l, how the line ended.
password take_line(char (&pass)[max_pass + 1], bool file, line &l)
{
	l = read_line(pass, sizeof pass, file);
	password p{l.n};
	// Past max_pass bytes the line is refused for its length, so only the
	// bytes kept can make a NUL matter.
	const bool nul = memchr(pass, '\0', std::min(p.n, max_pass)) != nullptr;
	if (p.n > max_pass)
		l = drain(file, p.n);
	if (l.error != 0)
		p = {0, typed::unreadable, l.error};
	else if (nul)
		p.how = typed::nul;
	else if (p.n > max_pass)
		p.how = typed::too_long;
	else if (p.n == 0 && !l.ended)
		p.how = typed::empty;
	if (p.how != typed::ok)
		wipe(pass, sizeof pass);
	else
		pass[p.n] = '\0';
	return p;
}

// What the screen shows once a line is read: the terminal echoes the
// newline of hidden typing in canonical mode (ECHONL), and nothing at
// all where its echo was off.
void typed_on_screen(const line &l, bool hide)
{
	line_echoed = l.ended && hide && (hidden.c_lflag & ICANON) != 0;
	open_line = hide && !line_echoed;
}

} // namespace

void guard(bool quiet, const char *salt_arg, char (&pass)[max_pass + 1])
{
	field = !quiet ? nullptr : salt_arg != nullptr && strncmp(salt_arg, "*0", 2) == 0 ? "*1" : "*0";
	secrets[0] = pass;
	const struct sigaction ours = handler(true);
	for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
		// A signal that the caller ignores stays ignored, as nohup and a
		// shell's background jobs have it.
		struct sigaction was {};
		if (sigaction(sig, &ours, &was) == 0 && was.sa_handler == SIG_IGN)
			(void)sigaction(sig, &was, nullptr);
	}
}

password read_password(char (&pass)[max_pass + 1], const asking &a)
{
	const bool file = seekable_file();
	const bool hide = !file && tcgetattr(0, &shown) == 0 && (shown.c_lflag & ECHO) != 0;
	if (hide) {
		hidden = shown;
		hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
		hidden.c_lflag |= ECHONL;
		touched = 1;
		hiding = 1;
		asked = a.prompt;
		if (tcsetattr(0, TCSANOW, &hidden) != 0) {
			const int error = errno;
			show_typing();
			return {0, typed::unhidden, error};
		}
	}
	if (a.on_stdout) {
		if (!write_all(1, a.prompt)) {
			const int error = errno;
			show_typing();
			return {0, typed::unwritable, error};
		}
		prompted = true;
	}
	if (hide && !(a.on_stdout && same_terminal(0, 1)))
		ask(a.prompt);

	line l;
	password p = take_line(pass, file, l);
	typed_on_screen(l, hide);
	if (p.how == typed::ok && hide && a.twice) {
		char again[max_pass + 1];
		secrets[1] = again;
		ask("Retype the password: ");
		password q = take_line(again, file, l);
		typed_on_screen(l, hide);
		if (q.how == typed::ok && (q.n != p.n || !same_secret(pass, again, p.n)))
			q.how = typed::differ;
		wipe(again, sizeof again);
		secrets[1] = nullptr;
		if (q.how != typed::ok) {
			wipe(pass, sizeof pass);
			p = q;
		}
	}
	show_typing();
	return p;
}

bool line_break_due(int fd)
{
	if (fd == 1) {
		const bool due = open_line != 0 && same_terminal(0, 1);
		if (due)
			open_line = 0;
		return due;
	}
	return (prompted && !line_echoed && same_terminal(2, 1)) || (open_line != 0 && same_terminal(2, 0));
}

void hold_signals()
{
	if (field == nullptr)
		return;
	sigset_t all;
	sigfillset(&all);
	held = sigprocmask(SIG_BLOCK, &all, &unheld) == 0;
}

void line_out()
{
	field = nullptr;
	if (held)
		(void)sigprocmask(SIG_SETMASK, &unheld, nullptr);
	held = false;
}

void end_early(bool output_failed)
{
	show_typing();
	if (output_failed)
		field = nullptr;
	put_field();
}
