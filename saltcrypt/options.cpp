// SPDX-License-Identifier: MIT
#include "options.h"
#include "methods.h"
#include "output.h"
#include "terminal.h"

#include <err.h>
#include <getopt.h>

#include <algorithm>
#include <cstdio>

namespace {

void put_help()
{
	char text[4096];
	int n = snprintf(text, sizeof text,
			 "%s\n"
			 "       saltcrypt -V | --version\n"
			 "       saltcrypt -h | --help\n"
			 "Write the prompt \"%s\" to standard output, read the\n"
			 "password from the first line of standard input, and write its crypt(3)\n"
			 "hash and a newline after the prompt.  At a terminal, the typing is hidden\n"
			 "and the password asked for twice.  It is at most %zu bytes, the longest\n"
			 "that libcrypt takes.\n"
			 "  -q, --quiet        write the hash line alone, with no prompt, for a\n"
			 "                     script; needs one salt, and writes *0, a locked\n"
			 "                     password field, in place of the hash when it fails\n"
			 "  -m, --method=NAME  give the salt as an option\n"
			 "  -c, --check=HASH   check the password against a stored hash: status 0\n"
			 "                     for a match, 1 for none, 2 for an error\n"
			 "Give a method's name or prefix for a fresh random salt, as in saltcrypt\n"
			 "yescrypt or saltcrypt '$y$', or a whole setting, as the one argument.\n"
			 "Without one, the salt is a traditional DES salt made from the clock: for\n"
			 "legacy systems only.  The reference is 'man saltcrypt'.\n\n",
			 usage, prompt, max_pass);
	size_t used = n > 0 ? std::min(static_cast<size_t>(n), sizeof text - 1) : 0;
	used += list_methods(text + used, sizeof text - used);
	put_out(std::string_view(text, used));
}

} // namespace

// The leading "-" of the option string hands the operands over in place,
// so that an option after the salt counts with POSIXLY_CORRECT set too,
// and the ':' tells an option given no argument.  An unknown option ends
// the options that answer but not the reading, so that its refusal knows
// of a -q after it.
bool answered(int argc, char *argv[], call &c)
{
	static const option longs[] = {{"quiet", no_argument, nullptr, 'q'},
				       {"method", required_argument, nullptr, 'm'},
				       {"check", required_argument, nullptr, 'c'},
				       {"help", no_argument, nullptr, 'h'},
				       {"version", no_argument, nullptr, 'V'},
				       {nullptr, 0, nullptr, 0}};
	static char letter[] = "-?";
	opterr = 0;
	for (int o = 0; (o = getopt_long(argc, argv, "-:qm:c:hV", longs, nullptr)) != -1;) {
		const bool first = c.unknown == nullptr && c.bare == '\0';
		if (o == 1) {
			c.salt = c.salts++ == 0 && c.method == nullptr ? optarg : c.salt;
		} else if (o == 'q') {
			c.quiet = true;
		} else if (o == 'm') {
			c.method = c.salt = optarg;
		} else if (o == 'c') {
			c.check = optarg;
			c.checking = true;
		} else if ((o == 'h' || o == 'V') && first) {
			o == 'h' ? put_help() : put_out("saltcrypt " SALTCRYPT_VERSION "\n");
			return true;
		} else if (o == ':' && first) {
			c.bare = static_cast<char>(optopt);
			c.checking = c.checking || optopt == 'c';
		} else if (first) {
			// A short option is named by its letter; a long one, or one
			// given an argument it does not take, by its word.
			letter[1] = static_cast<char>(optopt);
			bool ours = optopt == 'q' || optopt == 'h' || optopt == 'V';
			c.unknown = optopt != 0 && !ours ? letter : argv[optind - 1];
		}
	}
	for (; optind < argc; optind++)
		c.salt = c.salts++ == 0 && c.method == nullptr ? argv[optind] : c.salt;
	return false;
}

// A script names its method, so -q takes exactly one salt.  A password
// is never taken from the command line: with -m or --check, an operand as
// well is refused, and not shown, as it may be one.
void check_call(const call &c)
{
	char seen[max_shown + 4];
	if (c.checking)
		fail_with(2);
	if (c.unknown != nullptr)
		fail(0, "unknown option '%s'; %s", shown(c.unknown, seen), usage);
	if (c.bare == 'm')
		fail(0, "-m needs a method, as in saltcrypt -m yescrypt");
	if (c.bare == 'c')
		fail(0, "--check needs the stored hash, as in saltcrypt --check \"$hash\"");
	const char *other = c.check != nullptr ? "--check" : c.method != nullptr ? "-m" : nullptr;
	if (other != nullptr && (c.salts > 0 || (c.check != nullptr && c.method != nullptr)))
		fail(0, "%s takes no salt besides, and a password is never an argument: give it on standard input",
		     other);
	if (c.check != nullptr)
		return;
	const int salts = c.method != nullptr ? 1 : c.salts;
	if (c.quiet && salts == 0)
		fail(0, "-q needs a salt: name a method, as in saltcrypt -q '$y$'");
	if (c.quiet && salts > 1)
		fail(0, "-q takes one salt, not %d: name a method, as in saltcrypt -q '$y$'", salts);
	if (salts > 1)
		warnx("warning: %d arguments ignored, so the salt is a traditional DES salt from the clock; "
		      "give the salt as the only argument, as in saltcrypt '$y$'",
		      salts);
}
