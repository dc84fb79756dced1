// SPDX-License-Identifier: MIT
// What libcrypt's hashing methods are, as saltcrypt knows them: one table,
// with a row for each prefix, which gives the layout of its settings, the
// bounds that libcrypt sets to its parameters and salt, how much of the
// password it reads, and the names that people give it.
#ifndef SALTCRYPT_METHODS_H
#define SALTCRYPT_METHODS_H

#include <cstddef>
#include <string_view>

// The byte at i of s, which holds it.  string_view's own operator[] and
// back() are checked under _GLIBCXX_ASSERTIONS, which distributions build
// with, and would bring in libstdc++ for the check's failure.
inline char byte_at(std::string_view s, size_t i)
{
	return s.data()[i];
}

// Whether a and b hold the same bytes.  A loop of its own: the short
// strings compared cost less so than a call of memcmp, one more function
// for the dynamic linker to bind as the program starts.
inline bool same_bytes(std::string_view a, std::string_view b)
{
	if (a.size() != b.size())
		return false;
	size_t i = 0;
	while (i < a.size() && byte_at(a, i) == byte_at(b, i))
		i++;
	return i == a.size();
}

inline bool starts_with(std::string_view s, std::string_view head)
{
	return s.size() >= head.size() && same_bytes(std::string_view(s.data(), head.size()), head);
}

// The alphabet of salts, hashes and encoded parameters, and with it the
// '$' that ends the fields of a setting.
constexpr std::string_view with_dollar = "$./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view b64(with_dollar.data() + 1, with_dollar.size() - 1);

// A set of bytes, each looked up at once: string_view's
// find_first_not_of calls memchr for every byte it reads.
class byte_set {
	unsigned long long bits[4] = {};

public:
	constexpr explicit byte_set(std::string_view bytes)
	{
		for (char c : bytes)
			bits[static_cast<unsigned char>(c) / 64] |= 1ull << (static_cast<unsigned char>(c) % 64);
	}
	constexpr bool has(char c) const
	{
		return (bits[static_cast<unsigned char>(c) / 64] >> (static_cast<unsigned char>(c) % 64) & 1) != 0;
	}
};
constexpr byte_set digits("0123456789");
constexpr byte_set b64_bytes(b64);
constexpr byte_set setting_bytes(with_dollar);

// The kind of a method's parameter, as crypt(5) lays it out between the
// method's prefix and its salt.
enum class param {
	none,
	digits, // a decimal number, ended by '$'
	field,  // encoded characters, ended by '$': yescrypt's
	glued,  // a fixed number of characters glued to the salt: scrypt, BSDI
};

// The range of a decimal parameter that this libcrypt takes, as its
// tests find it.
struct range {
	unsigned long long lo = 0;
	unsigned long long hi = 0;
};

// Whether the decimal digits d give a value within r.
bool in_range(std::string_view d, const range &r);

// How a salt must be spelt besides its alphabet.
enum class salt_rule {
	b64,     // ./0-9A-Za-z
	wide,    // any byte a setting may hold but '$': SHA-crypt, MD5-crypt
	decoded, // yescrypt's little-endian base 64, which must decode into bytes
};

// A method, as its settings are laid out: its prefix, then its parameter
// (after lead, and left out where optional), then its salt.  A decimal
// parameter is never written with a leading zero unless its width is
// fixed, and so never 0: libcrypt would take sha1crypt's "$sha1$0$" and do
// no iterations at all.
// Fields left empty hold no pointer, which the dynamic linker would
// relocate as the program starts; those that messages print end in a NUL.
struct method {
	std::string_view prefix;      // as crypt_gensalt takes it, NUL-terminated
	std::string_view name;           // as crypt(5) calls it, NUL-terminated
	std::string_view aliases[2] = {}; // other names that people give it
	std::string_view note = {};   // more for --help
	bool named = true;            // the name, as the argument, asks for this prefix
	param p = param::none;
	std::string_view lead = {};     // what the parameter starts with
	bool optional = false;     // the parameter may be left out
	size_t width = 0;          // the parameter's fixed width, or 0 for none
	range r = {};              // a decimal parameter's
	std::string_view cheapest = {}; // a glued parameter of the least cost
	std::string_view what = {};     // what messages call the parameter
	salt_rule rule = salt_rule::b64;
	size_t min_salt = 0;   // the fewest salt characters libcrypt takes
	size_t max_salt = 0;   // the most it takes, or 0 for no bound of its own
	bool one_hash = false; // at most one '$' field, the hash, follows the salt
	size_t cut = 0;        // the bytes of the password it reads, or 0 for all
	bool salted = true;
	bool (*decode)(std::string_view glued) = nullptr; // checks encoded parameters
};

// A byte that no setting holds: crypt(5) keeps settings to printable
// ASCII without blanks and without the delimiters of passwd(5) and
// shadow(5).
bool foreign(char c);

// Whether a yescrypt salt decodes into whole bytes.
bool decodes(std::string_view salt);

// Traditional DES: its salt and its whole hash, and bigcrypt's settings,
// which are longer, and how much of the password bigcrypt reads.
constexpr size_t des_salt = 2;
constexpr size_t des_hash = 13;
constexpr size_t bigcrypt_cut = 128;

// What a word means: a method's name, as crypt(5) and --help give it, one
// of its other names, a near miss of either (two edits or fewer, case
// aside), or nothing.
struct meaning {
	enum { none, name, alias, near } is = none;
	const method *m = nullptr;
};
meaning lookup(std::string_view word);

// The method that setting s names: by "$id$", or "$id" for SunMD5 and
// sha1crypt, by "_" for BSDI, and by no prefix at all for traditional
// DES.  Null for none; id is what names it.
const method *named(std::string_view s, std::string_view &id);

// The method whose prefix crypt_gensalt(3) makes a setting for when asked
// for none, this libcrypt's preferred method; null where it cannot tell.
const method *preferred();

// Writes into out, for --help, the methods this libcrypt can make a salt
// for, with their prefixes and names and its preferred method marked, and
// returns the length written.
size_t list_methods(char *out, size_t size);

// The bounds that libcrypt sets to a method's decimal parameter (digits
// 0: any number of them) and to its salt's length, for the tests that
// check them against libcrypt.
struct limits {
	unsigned long long lo, hi;
	unsigned digits;
	size_t min_salt;
};
bool method_limits(const char *prefix, limits &out);

#endif
