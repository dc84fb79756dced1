// SPDX-License-Identifier: MIT
// saltcrypt at a terminal, as a person types at it: what the screen shows,
// the terminal's settings once the command has ended, and what is left
// for the shell.
#include "harness.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#ifdef OPENPTY_HEADER
#include OPENPTY_HEADER
#endif

namespace {

// The command on a pseudo-terminal, its controlling terminal, as its
// standard descriptors, but for those given otherwise.
struct Terminal {
	int master = -1;
	int slave = -1;
	pid_t pid = -1; // the session's leader, which runs the command as a job
	termios before{}; // the terminal's settings before the command starts
};

// In the session's leader: runs the command as a shell runs a job, in a
// process group of its own in the foreground, and each time the job
// stops says on the screen whether the terminal echoes, and continues
// it.  Ends with the job's status, 128 and the signal for a signal.
[[noreturn]] void run_as_job(const Terminal &t, const std::vector<std::string> &words)
{
	signal(SIGTTOU, SIG_IGN);
	pid_t job = fork();
	if (job == 0) {
		setpgid(0, 0);
		tcsetpgrp(t.slave, getpid());
		signal(SIGTTOU, SIG_DFL);
		exec(words);
	}
	setpgid(job, job);
	tcsetpgrp(t.slave, job);
	int st = 0;
	while (waitpid(job, &st, WUNTRACED) == job && WIFSTOPPED(st)) {
		termios mode{};
		tcgetattr(t.slave, &mode);
		const std::string said = (mode.c_lflag & ECHO) != 0 ? "[stopped, echo on]\n" : "[stopped, echo off]\n";
		(void)!write(t.slave, said.data(), said.size());
		tcsetpgrp(t.slave, job);
		kill(-job, SIGCONT);
	}
	_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
}

// Empty when the terminal was had, else why not.  Standard input, output
// and error are in, out and err instead where those are not -1, and the
// terminal echoes nothing with echo_off.
std::string start_on_terminal(const std::vector<std::string> &args, Terminal &t, int in, int out, int err,
			      bool echo_off)
{
#ifdef OPENPTY_HEADER
	if (openpty(&t.master, &t.slave, nullptr, nullptr, nullptr) != 0)
		return std::string("no pseudo-terminal: ") + strerror(errno);
	termios mode{};
	if (echo_off && tcgetattr(t.slave, &mode) == 0) {
		mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
		tcsetattr(t.slave, TCSANOW, &mode);
	}
	if (tcgetattr(t.slave, &t.before) != 0)
		return std::string("no terminal settings: ") + strerror(errno);
	std::vector<std::string> words = command(args);
	t.pid = must(fork(), "fork");
	if (t.pid == 0) {
		setsid();
		ioctl(t.slave, TIOCSCTTY, 0);
		dup2(in >= 0 ? in : t.slave, 0);
		dup2(out >= 0 ? out : t.slave, 1);
		dup2(err >= 0 ? err : t.slave, 2);
		close(t.master);
		run_as_job(t, words);
	}
	return "";
#else
	(void)args, (void)t, (void)in, (void)out, (void)err, (void)echo_off;
	return "no openpty on this platform";
#endif
}

// Reads what the terminal shows until seen holds want, or the terminal
// is closed on the command's side: no deadline, so that a slow machine
// is waited for.
void read_screen(int master, std::string &seen, const std::string &want = "")
{
	char chunk[4096];
	for (ssize_t r = 0; (want.empty() || seen.find(want) == std::string::npos) &&
			    (r = read(master, chunk, sizeof chunk)) > 0;)
		seen.append(chunk, static_cast<size_t>(r));
}

const std::string retype = "Retype the password: ";

// How many prompts seen shows.
size_t prompts_in(const std::string &seen)
{
	size_t n = 0;
	for (const std::string &p : {prompt, retype})
		for (size_t at = seen.find(p); at != std::string::npos; at = seen.find(p, at + 1))
			n++;
	return n;
}

// Reads what the terminal shows until it shows n prompts, or the
// session's leader has ended, with its status in st.  It is looked at
// between reads, not timed.
void wait_for_prompts(const Terminal &t, std::string &seen, size_t n, int &st, bool &ended)
{
	char chunk[4096];
	while (!ended && prompts_in(seen) < n) {
		pollfd p{t.master, POLLIN, 0};
		ssize_t r = poll(&p, 1, 100) > 0 ? read(t.master, chunk, sizeof chunk) : 0;
		if (r > 0)
			seen.append(chunk, static_cast<size_t>(r));
		else
			ended = waitpid(t.pid, &st, WNOHANG) == t.pid;
	}
}

enum class To { terminal, file, null };

// What is typed, and what comes of it.
struct Typed {
	std::vector<std::string> args = {"ab"};
	std::vector<std::string> typed = {}; // or, with from_file, the file
	int status = 0;
	std::string shows = "";    // all that the terminal shows
	To out = To::terminal;     // where standard output goes
	std::string out_file = ""; // what it holds there, when a file
	std::string err_file = ""; // what standard error holds, when a file
	bool from_file = false; // standard input is a file
	bool echo_off = false;
};

// Types t at a terminal, each piece once the screen shows one more
// prompt, and judges what came of it.
void type_at(const Typed &t)
{
	SCOPED_TRACE(t.args[0] + " " + t.args.back() + " typing " + t.typed[0].substr(0, 8));
	int in = t.from_file ? file_with(t.typed[0]) : -1;
	int out = t.out == To::file ? temp_file() : t.out == To::null ? must(open("/dev/null", O_WRONLY), "null") : -1;
	int err = t.err_file.empty() ? -1 : temp_file();
	Terminal term;
	if (std::string why = start_on_terminal(t.args, term, in, out, err, t.echo_off); !why.empty())
		GTEST_SKIP() << why;
	std::string seen;
	int st = 0;
	bool ended = false;
	for (size_t i = 0; i < t.typed.size() && !t.from_file; i++) {
		wait_for_prompts(term, seen, i + 1, st, ended);
		ASSERT_EQ(write(term.master, t.typed[i].data(), t.typed[i].size()),
			  static_cast<ssize_t>(t.typed[i].size()));
	}
	if (!ended) {
		ASSERT_EQ(waitpid(term.pid, &st, 0), term.pid);
	}
	ASSERT_TRUE(WIFEXITED(st)) << "the session's leader ended by signal " << WTERMSIG(st);
	EXPECT_EQ(WEXITSTATUS(st), t.status);
	termios after{};
	ASSERT_EQ(tcgetattr(term.slave, &after), 0);
	EXPECT_EQ(memcmp(&after, &term.before, sizeof after), 0) << "the terminal's settings were not put back";
	int pending = -1;
	ASSERT_EQ(ioctl(term.slave, FIONREAD, &pending), 0);
	EXPECT_EQ(pending, 0) << "left in the terminal's input";
	close(term.slave);
	read_screen(term.master, seen);
	EXPECT_EQ(seen, t.shows);
	if (t.out == To::file) {
		EXPECT_EQ(contents(out), t.out_file);
	}
	if (err >= 0) {
		EXPECT_EQ(contents(err), t.err_file);
	}
	for (int fd : {in, out, err, term.master})
		if (fd >= 0)
			close(fd);
}

// At a terminal whose echo is on, nothing typed shows, and to make a
// hash the password is asked for twice.  The terminal's settings are
// those it had before, whichever way the command ends, and nothing of
// what was typed is left for the shell to read; neither a message nor a
// hash shares a line with the prompt or typed text whose line is still
// open on the same terminal: that of a typed newline has ended it, Ctrl-D
// has not.  A file or another device gets its bytes exactly.  Each piece
// is typed once the screen shows one more prompt; the terminal shows
// each newline as CR LF; Ctrl-C is \x03, Ctrl-D \x04, Ctrl-Z \x1a.
TEST(Saltcrypt, TerminalKeepsNothingTyped)
{
	const std::string over(max_pass + 6, 'x');
	const std::string too_long_line = "saltcrypt: " + too_long + "\r\n";
	const std::string empty = "saltcrypt: no password: standard input is empty";
	const std::string hashed = hash_of("secret", "ab") + "\r\n";
	const std::string twice = prompt + "\r\n" + retype + "\r\n";
	const Typed cases[] = {
		{.typed = {"secret\n", "secret\n"}, .shows = twice + hashed},
		{.typed = {"secret\n", "secreT\n"}, .status = 1, .shows = twice + "saltcrypt: the two passwords typed differ\r\n"},
		{.typed = {over + "\n"}, .status = 1, .shows = prompt + "\r\n" + too_long_line},
		{.typed = {std::string(4000, 'x') + "\n"}, .status = 1, .shows = prompt + "\r\n" + too_long_line},
		{.typed = {"\x04"}, .status = 1, .shows = prompt + "\r\n" + empty + "\r\n"},
		{.typed = {over + "\n"}, .status = 1, .shows = prompt + "\r\n" + too_long_line, .from_file = true},
		{.typed = {over + "\n"}, .status = 1, .shows = prompt + "\r\n" + too_long_line, .echo_off = true},
		// Standard output elsewhere: the prompt goes there, and the screen
		// shows it too.
		{.typed = {"\x04"}, .status = 1, .shows = prompt + "\r\n" + empty + "\r\n", .out = To::file, .out_file = prompt},
		{.typed = {"\x04"}, .status = 1, .shows = prompt + "\r\n" + empty + "\r\n", .out = To::null},
		// Ctrl-D ends a password but not its line: what follows starts one.
		{.typed = {"secret\x04\x04", "secret\x04\x04"}, .shows = twice + hashed},
		{.typed = {"secret\x04\x04"}, .shows = prompt + hashed, .echo_off = true},
		// -q: the prompts on the screen, the hash line alone on standard
		// output, as hash=$(saltcrypt -q ab) captures it.
		{.args = {"-q", "ab"}, .typed = {"secret\n", "secret\n"}, .shows = twice, .out = To::file,
		 .out_file = hash_of("secret", "ab") + "\n"},
		{.args = {"-q", "ab"}, .typed = {"secret\x04\x04", "secret\x04\x04"}, .shows = twice + hashed},
		// What a failure after Ctrl-D leaves: -q's locked field, and the
		// message, each on a line of its own.
		{.args = {"-q", "ab"}, .typed = {over + "\x04\x04"}, .status = 1, .shows = prompt + "\r\n*0\r\n" + too_long_line},
		{.args = {"-q", "ab"}, .typed = {over + "\x04\x04"}, .status = 1, .shows = prompt + "\r\n" + too_long_line,
		 .out = To::file, .out_file = "*0\n"},
		{.args = {"-q", "ab"}, .typed = {over + "\x04\x04"}, .status = 1, .shows = prompt, .out = To::file,
		 .out_file = "*0\n", .err_file = "saltcrypt: " + too_long + "\n"},
		// Ctrl-C ends the run by SIGINT, which leaves -q's locked field.
		{.typed = {"\x03"}, .status = 128 + SIGINT, .shows = prompt},
		{.args = {"-q", "ab"}, .typed = {"\x03"}, .status = 128 + SIGINT, .shows = prompt, .out = To::file, .out_file = "*0\n"},
	};
	for (const Typed &t : cases)
		type_at(t);
}

// Ctrl-Z stops the run with the terminal as it was, and once continued
// it asks again, with the typing hidden.
TEST(Saltcrypt, TerminalStopsAsItWas)
{
	if (getenv("SALTCRYPT_WRAPPER") != nullptr)
		GTEST_SKIP() << "a wrapper such as valgrind does not stop the command for the signal it raises";
	type_at({.typed = {"\x1a", "secret\n", "secret\n"},
		 .shows = prompt + "[stopped, echo on]\r\n" + prompt + "\r\n" + retype + "\r\n" + hash_of("secret", "ab") +
			  "\r\n"});
}

} // namespace
