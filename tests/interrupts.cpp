// SPDX-License-Identifier: MIT
// Preloaded into saltcrypt with the stand-ins, when SALTCRYPT_EINTR=MS,FD
// is set: a signal every MS milliseconds whose handler does not restart
// calls, so that a call that blocks fails with EINTR; each writes a byte
// to FD.  The signal is SIGURG, which saltcrypt leaves alone.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using write_fn = ssize_t (*)(int, const void *, size_t);

int report = -1;
write_fn plain_write = nullptr; // looked up before any signal

void interrupted(int)
{
	int saved = errno;
	(void)plain_write(report, "!", 1);
	errno = saved;
}

__attribute__((constructor)) void interrupt_often()
{
	// Not in a wrapper such as valgrind, which would take the signals.
	const char *ms = getenv("SALTCRYPT_EINTR");
	if (ms == nullptr || strcmp(program_invocation_short_name, "saltcrypt") != 0)
		return;
	plain_write = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
	struct sigaction quiet {};
	quiet.sa_handler = interrupted;
	sigaction(SIGURG, &quiet, nullptr);
	const char *fd = strchr(ms, ',');
	report = fd != nullptr ? atoi(fd + 1) : -1;
	sigevent urgent{};
	urgent.sigev_notify = SIGEV_SIGNAL;
	urgent.sigev_signo = SIGURG;
	timer_t timer{};
	const timespec every{0, static_cast<long>(atoi(ms)) * 1000000};
	const itimerspec often{every, every};
	if (timer_create(CLOCK_MONOTONIC, &urgent, &timer) == 0)
		timer_settime(timer, 0, &often, nullptr);
}

} // namespace
