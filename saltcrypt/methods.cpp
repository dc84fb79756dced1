// SPDX-License-Identifier: MIT
#include "methods.h"
#include "platform.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>

namespace {

using std::string_view;

// The value of the decimal digits of d, or ULLONG_MAX when it does not fit.
unsigned long long decimal(string_view d)
{
	unsigned long long v = 0;
	for (char c : d) {
		auto digit = static_cast<unsigned long long>(c - '0');
		if (v > (ULLONG_MAX - digit) / 10)
			return ULLONG_MAX;
		v = v * 10 + digit;
	}
	return v;
}

// The value of n characters of base 64 from s on, least significant first.
unsigned long long decode64(string_view s, size_t from, size_t n)
{
	unsigned long long v = 0;
	for (size_t i = n; i-- > 0;)
		v = v << 6 | b64.find(byte_at(s, from + i));
	return v;
}

// scrypt's N (as its base-2 logarithm), r and p, as they are glued before
// its salt.  libcrypt's fixed bounds: N of 4 or more, r and p of 1 or
// more, r times p under 2^30.  Beyond those it needs 128 r N bytes, and
// 128 r p more, which must fit in 64 bits; whether it can have them is
// known only when it hashes.
bool scrypt_params(string_view g)
{
	unsigned long long n = b64.find(byte_at(g, 0));
	unsigned long long r = decode64(g, 1, 5);
	unsigned long long p = decode64(g, 6, 5);
	return n >= 2 && r >= 1 && p >= 1 && r * p < (1ull << 30) && n + 7 < 64 && r < (1ull << (64 - 7 - n));
}

constexpr range sha_rounds{1000, 999999999};
constexpr range bcrypt_cost{4, 31};
constexpr std::string_view rounds = "rounds= value";
constexpr std::string_view cost = "cost of two digits";

constexpr method methods[] = {
	{.prefix = "$y$", .name = "yescrypt", .p = param::field, .rule = salt_rule::decoded, .max_salt = 86,
	 .one_hash = true},
	{.prefix = "$gy$", .name = "gost-yescrypt", .p = param::field, .rule = salt_rule::decoded, .max_salt = 86,
	 .one_hash = true},
	// N of 4, r and p of 1.
	{.prefix = "$7$", .name = "scrypt", .p = param::glued, .width = 11, .cheapest = "0/..../....", .one_hash = true,
	 .decode = scrypt_params},
	{.prefix = "$2b$", .name = "bcrypt", .aliases = {"blowfish"}, .p = param::digits, .width = 2, .r = bcrypt_cost,
	 .what = cost, .min_salt = 22, .cut = 72},
	{.prefix = "$2y$", .name = "bcrypt", .note = ", as $2b$", .named = false, .p = param::digits, .width = 2,
	 .r = bcrypt_cost, .what = cost, .min_salt = 22, .cut = 72},
	{.prefix = "$2a$", .name = "bcrypt", .note = ", as crypt_blowfish 1.0.4 and earlier", .named = false,
	 .p = param::digits, .width = 2, .r = bcrypt_cost, .what = cost, .min_salt = 22, .cut = 72},
	{.prefix = "$2x$", .name = "bcrypt", .note = ", with crypt_blowfish's 8-bit bug", .named = false,
	 .p = param::digits, .width = 2, .r = bcrypt_cost, .what = cost, .min_salt = 22, .cut = 72},
	{.prefix = "$6$", .name = "sha512crypt", .aliases = {"sha512", "sha-512"}, .p = param::digits, .lead = "rounds=",
	 .optional = true, .r = sha_rounds, .what = rounds, .rule = salt_rule::wide},
	{.prefix = "$5$", .name = "sha256crypt", .aliases = {"sha256", "sha-256"}, .p = param::digits, .lead = "rounds=",
	 .optional = true, .r = sha_rounds, .what = rounds, .rule = salt_rule::wide},
	// libcrypt hashes a larger sha1crypt count than crypt(5)'s without a
	// word, for ever: it cannot read it as written.
	{.prefix = "$sha1", .name = "sha1crypt", .p = param::digits, .lead = "$", .r = {1, 4294967295}, .what = "count"},
	// From 4294963200 on, libcrypt's 4096 rounds and the count's overflow
	// 32 bits: the hash costs less than at the count of 1.
	{.prefix = "$md5", .name = "SunMD5", .p = param::digits, .lead = ",rounds=", .optional = true,
	 .r = {1, 4294963199}, .what = rounds},
	{.prefix = "$1$", .name = "md5crypt", .aliases = {"md5"}, .rule = salt_rule::wide},
	{.prefix = "$3$", .name = "NT", .named = false, .salted = false},
	// A count of 1.
	{.prefix = "_", .name = "bsdicrypt", .note = ", BSDI extended DES", .p = param::glued, .width = 4,
	 .cheapest = "/...", .min_salt = 4},
	// Traditional DES and bigcrypt: the salt comes first.  Traditional
	// DES reads 8 bytes; a setting longer than its 13 characters is
	// bigcrypt's, which reads 128.
	{.prefix = "", .name = "descrypt", .aliases = {"des"}, .note = ", traditional DES: two salt characters",
	 .cut = 8},
};

char lower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// How many edits, case aside, make a into b: 3 stands for any more.
size_t edits(string_view a, string_view b)
{
	constexpr size_t most = 3;
	size_t row[32];
	if (a.size() > b.size() + most || b.size() > a.size() + most || b.size() >= std::size(row))
		return most;
	for (size_t j = 0; j <= b.size(); j++)
		row[j] = j;
	for (size_t i = 1; i <= a.size(); i++) {
		size_t diagonal = row[0];
		row[0] = i;
		for (size_t j = 1; j <= b.size(); j++) {
			const size_t above = row[j];
			const size_t same = lower(byte_at(a, i - 1)) == lower(byte_at(b, j - 1)) ? 0 : 1;
			row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + same});
			diagonal = above;
		}
	}
	return std::min(row[b.size()], most);
}

} // namespace

bool in_range(string_view d, const range &r)
{
	unsigned long long v = decimal(d);
	return v >= r.lo && v <= r.hi;
}

bool foreign(char c)
{
	unsigned char u = static_cast<unsigned char>(c);
	return u <= ' ' || u > '~' || c == ':' || c == ';' || c == '*' || c == '!' || c == '\\';
}

// Its characters carry 6 bits each, least significant first, and the
// bits past the last whole byte must be zero.  A lone character past
// groups of four holds none.
bool decodes(string_view salt)
{
	size_t tail = salt.size() % 4;
	if (tail == 0)
		return true;
	size_t last = b64.find(byte_at(salt, salt.size() - 1));
	return tail != 1 && last < (tail == 2 ? 4u : 16u);
}

meaning lookup(string_view word)
{
	meaning best;
	size_t fewest = 3;
	for (const method &m : methods) {
		if (!m.named)
			continue;
		for (const string_view *given : {&m.name, &m.aliases[0], &m.aliases[1]}) {
			// Most names are too long or too short to be near.
			if (given->empty() || given->size() + fewest <= word.size() || word.size() + fewest <= given->size())
				continue;
			const size_t n = edits(word, *given);
			if (n == 0)
				return {given == &m.name ? meaning::name : meaning::alias, &m};
			if (n < fewest) {
				best = {meaning::near, &m};
				fewest = n;
			}
		}
	}
	return best;
}

const method *named(string_view s, string_view &id)
{
	const char first = s.empty() ? '\0' : byte_at(s, 0);
	id = string_view(s.data(), first == '$' ? std::min(s.find_first_of("$,", 1), s.size()) : first == '_' ? 1 : 0);
	// Traditional DES, the last row, has no prefix at all.
	static_assert(methods[std::size(methods) - 1].prefix.empty());
	if (id.empty())
		return &methods[std::size(methods) - 1];
	for (const method &m : methods) {
		size_t n = m.prefix.size();
		if (same_bytes(string_view(m.prefix.data(), n > 1 && byte_at(m.prefix, n - 1) == '$' ? n - 1 : n), id))
			return &m;
	}
	return nullptr;
}

const method *preferred()
{
#if HAVE_CRYPT_GENSALT_RN
	char made[CRYPT_GENSALT_OUTPUT_SIZE];
	string_view id;
	return crypt_gensalt_rn(nullptr, 0, nullptr, 0, made, sizeof made) != nullptr ? named(made, id) : nullptr;
#else
	return nullptr;
#endif
}

size_t list_methods(char *out, size_t size)
{
	size_t n = 0;
	auto add = [&](const char *format, const char *a, const char *b, const char *c, const char *d = "") {
		int w = snprintf(out + n, size - n, format, a, b, c, d);
		n = w < 0 ? n : std::min(size - 1, n + static_cast<size_t>(w));
	};
#if HAVE_CRYPT_GENSALT_RN
	const method *best = preferred();
	char made[CRYPT_GENSALT_OUTPUT_SIZE];
	add("%s%s%s", "Methods that this libcrypt makes a salt for, by the prefix or the name to give:\n", "", "");
	for (const method &m : methods) {
		if (!m.salted || crypt_gensalt_rn(m.prefix.data(), 0, nullptr, 0, made, sizeof made) == nullptr)
			continue;
		add("  %-6s %s%s%s\n", !m.prefix.empty() ? m.prefix.data() : "ab", m.name.data(), !m.note.empty() ? m.note.data() : "",
		    &m == best ? " (this libcrypt's preferred method)" : "");
	}
#else
	add("%s%s%s", "This libcrypt makes no salts: give a complete setting, such as ab or\n",
	    "$6$saltsalt$, as crypt(5) describes them.\n", "");
#endif
	return n;
}

bool method_limits(const char *prefix, limits &out)
{
	for (const method &m : methods)
		if (same_bytes(m.prefix, prefix)) {
			out = {m.r.lo, m.r.hi, static_cast<unsigned>(m.p == param::digits ? m.width : 0), m.min_salt};
			return true;
		}
	return false;
}
