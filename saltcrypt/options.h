// SPDX-License-Identifier: MIT
// How saltcrypt is called: its options and operands, read and judged
// before the prompt, the usage that messages give, and --help.
#ifndef SALTCRYPT_OPTIONS_H
#define SALTCRYPT_OPTIONS_H

// How saltcrypt is called, for --help and the messages that refuse a
// call.
constexpr const char *usage = "usage: saltcrypt [-q] [salt | -m method] | saltcrypt -c hash";

// The options and operands given.
struct call {
	bool quiet = false;
	int salts = 0;                 // operands, each a salt
	const char *salt = nullptr;    // the first operand, or -m's method
	const char *method = nullptr;  // -m's
	const char *check = nullptr;   // --check's stored hash
	bool checking = false;         // --check, even without its hash
	const char *unknown = nullptr; // the first unknown option
	char bare = '\0';              // the first option given no argument it needs
};

// Reads the options and operands, wherever they stand before "--", and
// tells whether --help or --version answered, at once.
bool answered(int argc, char *argv[], call &c);

// Refuses, before the prompt, a call that cannot give what it asks for.
// Without -q, more than one operand is most likely the salt given in the
// wrong place, or with other words: that is warned of.
void check_call(const call &c);

#endif
