// SPDX-License-Identifier: MIT
// The salt argument of saltcrypt, and the stored hash of --check, read
// against libcrypt's methods: checked before the prompt, a salt completed
// with a fresh random one when it names only a method, never hashed
// unsalted.
#ifndef SALTCRYPT_SALT_ARG_H
#define SALTCRYPT_SALT_ARG_H

#include <cstddef>

// Room for a setting that saltcrypt completes, and its NUL.
constexpr size_t max_setting = 256;

// No setting that libcrypt makes is this long (CRYPT_GENSALT_OUTPUT_SIZE);
// a longer one is checked with a second hash, of the least cost, before
// it is used.
constexpr size_t max_made = 192;

// True when s is exactly the bare prefix of a method, as crypt(5) and
// crypt_gensalt(3) write it: "$6$", "$y$", "$md5" or "$md5$", "_", ...
bool is_method_prefix(const char *s);

// Where the salt of setting (or hash) s begins, after the method's prefix
// and parameters; the salt runs to the next '$' or the end.  Null when s
// names no method, holds a byte outside its method's alphabet, has
// malformed parameters, ends before its salt, or is of a method that
// takes no salt.
const char *salt_start(const char *s);

// True when setting or hash s is laid out as its method has it and its
// salt is not empty.
bool has_salt(const char *s);

// How many bytes of the password the method of setting reads, or 0 when
// it reads them all: traditional DES reads 8, bcrypt 72.
size_t bytes_used(const char *setting);

// The name of the method of setting, as crypt(5) gives it, or "".
const char *method_name(const char *setting);

// The setting to hash with for the salt argument arg: arg itself, or arg
// completed into setting; a method's name, as crypt(5) gives it, is its
// bare prefix.  Ends the run with a message, before anything is
// read, when arg cannot be used.
const char *choose_salt(const char *arg, char (&setting)[max_setting]);

// choose_salt's first step: arg as it reads, completed, without asking
// libcrypt, which hashes a setting longer than max_made to check it.
const char *complete_salt(const char *arg, char (&setting)[max_setting]);

// arg as the stored hash that --check compares with: a whole hash, its
// setting and its hash, of a method that libcrypt can use.  Ends the run
// with a message that names what is wrong, before anything is read.
const char *stored_hash(const char *arg);

#endif
