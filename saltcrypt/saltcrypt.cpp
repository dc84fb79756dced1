// SPDX-License-Identifier: MIT
// saltcrypt: prompt for a password and print its crypt(3) hash.
//
// Only the C library and libcrypt are used, through direct reads and
// writes on the standard descriptors: the command is run once per
// password and must cost no more than the same calls made from C.

#include "platform.h"
#include "clock_salt.h"
#include "methods.h"
#include "options.h"
#include "output.h"
#include "salt_arg.h"
#include "terminal.h"

#include <err.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Ctrl-\ during a slow hash, or any crash, must not write the password
// to disk.
void no_core_dumps()
{
	const rlimit none{0, 0};
	if (setrlimit(RLIMIT_CORE, &none) != 0)
		fail(errno, "cannot turn off core dumps");
}

// Takes the password into pass, or ends the run with what was wrong.
size_t take_password(char (&pass)[max_pass + 1], const asking &a)
{
	const password p = read_password(pass, a);
	switch (p.how) {
	case typed::ok:
		break;
	case typed::unreadable:
		fail(p.error, "cannot read the password");
	case typed::nul:
		fail(0, "password contains a NUL byte");
	case typed::too_long:
		fail(0, "password longer than libcrypt's limit of %zu bytes", max_pass);
	case typed::empty:
		fail(0, "no password: standard input is empty");
	case typed::differ:
		fail(0, "the two passwords typed differ");
	case typed::unhidden:
		fail(p.error, "cannot hide the password's typing");
	case typed::unwritable:
		fail(p.error, "cannot write to standard output");
	}
	return p.n;
}

// libcrypt leaves pieces of the password in the stack frames it used,
// below its caller's: a stretch of stack below the caller's frame is
// cleared after each hash.  Its methods reach about 3 KiB deep; a
// sanitizer's interceptor in between takes more.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t crypt_stack = 16384;
#elif defined(__has_feature)
constexpr size_t crypt_stack = __has_feature(address_sanitizer) ? 16384 : 4096;
#else
constexpr size_t crypt_stack = 4096;
#endif

[[gnu::noinline]] void wipe_stack()
{
	char below[crypt_stack];
	wipe(below, sizeof below);
}

// Hashes pass and wipes it.  libcrypt may signal failure with a null
// pointer or with a short string starting with '*', which no valid hash
// contains; what it refuses then, the salt check could not tell.  A hash
// whose salt is empty is never printed, whatever the setting looked like.
// Messages quote the setting as given.
const char *hash(char (&pass)[max_pass + 1], const char *salt, const char *given)
{
	const char *result = crypt(pass, salt);
	wipe(pass, sizeof pass);
	wipe_stack();
	char seen[max_shown + 4];
	if (result == nullptr || result[0] == '*')
		fail(0, "libcrypt cannot hash with the setting '%s'", shown(given, seen));
	if (!has_salt(result))
		fail(0, "cannot hash the password: the hash has no salt");
	if (strlen(result) >= max_hash)
		fail(0, "cannot hash the password: hash too long");
	return result;
}

// Warns where the hash is weaker than it looks: the method read only
// part of the n-byte password, or the password ends in the CR of a file
// with Windows line ends, which nobody can type at a login prompt.
void warn_weaker(const char *salt, size_t n, bool cr)
{
	size_t used = bytes_used(salt);
	if (used > 0 && n > used)
		warnx("warning: this method uses only the first %zu bytes of the %zu-byte password", used, n);
	if (cr && (used == 0 || n <= used))
		warnx("warning: the password ends in a carriage return (CR), which is hashed with it");
}

// Whether made, the password's hash with stored as its setting, is
// stored.  libcrypt gives a hash as long as the stored one; one of
// another length is no whole hash of its method.
bool matches(const char *made, const char *stored)
{
	const size_t n = strlen(stored);
	if (strlen(made) != n) {
		char seen[max_shown + 4];
		fail(0, "invalid hash '%s': its hash is not one that its method makes", shown(stored, seen));
	}
	return same_secret(made, stored, n);
}

// A stored hash that matched, of a method that libcrypt counts as legacy,
// is worth making again while the password is at hand.
void advise(const char *stored)
{
#if HAVE_CRYPT_CHECKSALT
	if (crypt_checksalt(stored) != CRYPT_SALT_METHOD_LEGACY)
		return;
	const method *best = preferred();
	warnx("warning: %s is a legacy method; make a new hash, as with saltcrypt '%s'", method_name(stored),
	      best != nullptr ? best->prefix.data() : "$y$");
#else
	(void)stored;
#endif
}

// --check's status: 0 for a match, 1 for none.
int checked(const char *made, const char *stored)
{
	if (!matches(made, stored))
		return 1;
	advise(stored);
	return 0;
}

} // namespace

int main(int argc, char *argv[])
{
	char pass[max_pass + 1];
	char buf[24];
	char setting[max_setting];
	call c;

	if (answered(argc, argv, c))
		return 0;
	guard(c.quiet && !c.checking, c.salt, pass);
	check_call(c);
	no_core_dumps();
	const char *given = c.check != nullptr ? c.check : c.method != nullptr || c.salts == 1 ? c.salt : nullptr;
	const char *salt = c.check != nullptr ? stored_hash(c.check)
			   : given != nullptr ? choose_salt(given, setting)
					      : nullptr;

	size_t n = take_password(pass, {.prompt = prompt, .on_stdout = !c.quiet && !c.checking, .twice = !c.checking});
	bool cr = n > 0 && pass[n - 1] == '\r';

	if (salt == nullptr) {
		generate_salt(buf);
		salt = buf;
	}

	const char *made = hash(pass, salt, given != nullptr ? given : salt);
	if (c.check != nullptr)
		return checked(made, c.check);
	put_line(made);
	warn_weaker(salt, n, cr);
	return 0;
}
