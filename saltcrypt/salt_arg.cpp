// SPDX-License-Identifier: MIT
#include "salt_arg.h"
#include "methods.h"
#include "options.h"
#include "output.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#if defined(CRYPT_GENSALT_OUTPUT_SIZE)
static_assert(max_made == CRYPT_GENSALT_OUTPUT_SIZE);
#endif

namespace {

using std::string_view;

// What the messages call the argument: a salt, or with --check a stored
// hash.
const char *noun = "salt";

[[noreturn]] void refuse(const char *before, const char *arg, const char *after = "")
{
	char seen[max_shown + 4];
	fail(0, "%s '%s'%s", before, shown(arg, seen), after);
}

[[noreturn]] void refuse_as_invalid(const char *arg, const char *why)
{
	char seen[max_shown + 4];
	fail(0, "invalid %s '%s'%s", noun, shown(arg, seen), why);
}

// A setting in double quotes loses to the shell each "$y", "$2" or
// "$rounds" it holds: "$y$" arrives as "$", "$2b$12$" as "b2$".  What is
// left holds a '$' but none that a name or digit follows; a setting that
// still has one was quoted, or came from elsewhere.
bool expanded(string_view arg)
{
	constexpr string_view named = "_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
	for (size_t d = arg.find('$'); d != string_view::npos; d = arg.find('$', d + 1))
		if (d + 1 < arg.size() && named.find(byte_at(arg, d + 1)) != string_view::npos)
			return false;
	return arg.find('$') != string_view::npos || arg.empty();
}

// A word that is no method's name but two edits or fewer from one, or
// from another name of one, is refused with that method named.
[[noreturn]] void refuse_near(const char *arg, const meaning &is)
{
	char why[64];
	(void)snprintf(why, sizeof why, ": did you mean %s?", is.m->name.data());
	refuse_as_invalid(arg, why);
}

[[noreturn]] void invalid(const char *arg)
{
	if (const meaning is = lookup(arg); is.is == meaning::near && strchr(arg, '$') == nullptr)
		refuse_near(arg, is);
	char seen[max_shown + 4];
	fail(0, "invalid %s '%s'%s; %s", noun, shown(arg, seen),
	     expanded(arg) ? ": quote a setting in single quotes, as in saltcrypt '$y$'" : "", usage);
}

// A hash pasted from a file or a web page may bring the line's end, or a
// blank, with it: no setting ends in either.
void refuse_pasted(const char *arg)
{
	const string_view s(arg);
	const char last = s.empty() ? '\0' : byte_at(s, s.size() - 1);
	if (last == '\r')
		refuse_as_invalid(arg, ": it ends in a carriage return (CR), as pasted from a file with Windows line ends");
	if (last == ' ' || last == '\t')
		refuse_as_invalid(arg, ": it ends in a blank, as pasted");
}

// A password field that shadow(5) reads as locked: "!" before a hash, or
// "*" or "!" alone, as usermod -L and useradd leave them.  A hash check
// wants the hash without its "!".
[[noreturn]] void refuse_locked(const char *arg)
{
	const string_view field(arg);
	const size_t after = std::min(field.find_first_not_of('!'), field.size());
	bool hash = after > 0 && after < field.size() && byte_at(field, after) != '*';
	refuse_as_invalid(arg, hash ? ": a locked password field; the hash follows the '!'"
				    : ": a locked password field, which holds no hash");
}

// libcrypt reads any traditional setting shorter than a whole hash as
// its first two characters, so "sha512" or "bcrypt" would make a DES hash
// with the salt "sh" or "bc".  Such a word is refused, with the method it
// most likely meant.
[[noreturn]] void refuse_word(const char *arg, const meaning &is)
{
	if (is.is == meaning::near)
		refuse_near(arg, is);
	char why[160] = ": a traditional salt is two characters; saltcrypt --help lists the methods by name and prefix";
	if (is.is == meaning::alias) {
		const method &m = *is.m;
		(void)snprintf(why, sizeof why, ": a traditional salt is two characters; for %s, give %s%s%s%s",
			       m.name.data(), m.name.data(), !m.prefix.empty() ? " or '" : "", m.prefix.data(),
			       !m.prefix.empty() ? "'" : "");
	}
	refuse_as_invalid(arg, why);
}

// How many bytes of s from p on are in set.
size_t span(string_view s, size_t p, const byte_set &set)
{
	size_t i = p;
	while (i < s.size() && set.has(byte_at(s, i)))
		i++;
	return i - p;
}

// What is wrong with a setting, beyond what a message for the whole of
// it says.
enum class fault { none, param, salt };

// How a setting is laid out.  m is null when the setting names no method,
// holds a byte outside the method's alphabet, or has malformed
// parameters; salt is null when it ends before its salt.  A fault names
// the part that libcrypt would refuse.  Where the parameter and the salt
// stand, and whether a hash follows the salt, as in a stored hash.
struct reading {
	const method *m = nullptr;
	bool prefix = false;
	const char *salt = nullptr;
	fault bad = fault::none;
	size_t param = 0;   // where the parameter's value starts
	size_t param_n = 0; // and its length
	size_t salt_n = 0;
	bool hashed = false;
};

// How reading a parameter ended: past it and its '$', malformed (empty,
// a leading zero where the width is not fixed, not ended by '$'), or at
// the end of the setting, which cuts it short.
enum class step { on, malformed, cut };

// Reads m's parameter of s from p on, and marks r where libcrypt would
// refuse its value.
step read_param(const method &m, string_view s, size_t &p, reading &r)
{
	auto at = [&](string_view t) { return starts_with(string_view(s.data() + p, s.size() - p), t); };
	if (!at(m.lead))
		return step::malformed;
	p += m.lead.size();
	size_t n = span(s, p, m.p == param::digits ? digits : b64_bytes);
	n = m.p == param::glued ? std::min(n, m.width) : n;
	string_view v(s.data() + p, n);
	r.param = p;
	r.param_n = n;
	p += n;
	if (m.p == param::glued && n < m.width)
		return p == s.size() ? step::cut : step::malformed;
	if (n == 0 || (m.p == param::digits && m.width == 0 && byte_at(v, 0) == '0'))
		return step::malformed;
	bool in = m.p == param::digits ? (m.width == 0 || n == m.width) && in_range(v, m.r)
				       : m.decode == nullptr || m.decode(v);
	r.bad = in ? fault::none : fault::param;
	if (m.p == param::glued)
		return step::on;
	if (p == s.size())
		return step::cut;
	return at("$") && ++p > 0 ? step::on : step::malformed;
}

reading read(const char *arg)
{
	const string_view s(arg);
	string_view id;
	const method *m = s.empty() || std::any_of(s.begin(), s.end(), foreign) ? nullptr : named(s, id);
	if (m == nullptr)
		return {};
	reading r{m};
	size_t p = id.size();
	const bool dollar = m->prefix.size() > id.size(); // the '$' that ends "$y$"
	if (dollar && s.size() > p && byte_at(s, p) == '$')
		p++;
	else if (dollar)
		return {}; // "$6": a mistyped method
	if (!m->salted)
		return r;
	if ((p == s.size() && p > 0) || (!dollar && byte_at(s, 0) == '$' && same_bytes(arg + p, "$"))) {
		r.prefix = true;
		return r;
	}
	// A parameter that can be left out is there where its lead is.  SunMD5
	// without one has its '$' all the same.
	bool given = m->p != param::none && (!m->optional || starts_with(arg + p, m->lead));
	step st = step::on;
	if (given)
		st = read_param(*m, s, p, r);
	else if (!dollar && m->p != param::none)
		st = byte_at(s, p++) == '$' ? step::on : step::malformed;
	if (st != step::on)
		return st == step::cut ? r : reading{};

	r.salt = arg + p;
	size_t n = m->rule == salt_rule::wide ? std::min(s.find('$', p), s.size()) - p : span(s, p, b64_bytes);
	// bcrypt's and BSDI's hashes, and traditional DES's, are glued to
	// their salts.
	const size_t glued = m->prefix.empty() ? des_salt : m->rule == salt_rule::b64 ? m->min_salt : 0;
	r.salt_n = glued > 0 ? std::min(n, glued) : n;
	if (r.bad == fault::none && n > 0 &&
	    (n < m->min_salt || (m->max_salt > 0 && n > m->max_salt) ||
	     (m->rule == salt_rule::decoded && !decodes(string_view(arg + p, n)))))
		r.bad = fault::salt;
	// What follows the salt: nothing, or the '$' and hash of a stored
	// hash.  Traditional DES is its salt and hash alone, and the yescrypt
	// family's hashes are a single field.
	string_view rest(arg + p + n);
	bool more = m->one_hash ? !rest.empty() && (byte_at(rest, 0) != '$' || span(rest, 1, b64_bytes) != rest.size() - 1)
				: span(rest, 0, setting_bytes) != rest.size();
	r.hashed = glued > 0 ? n >= (m->prefix.empty() ? des_hash : glued + 1)
			     : rest.size() > 1 && byte_at(rest, rest.size() - 1) != '$';
	return (id.empty() ? !rest.empty() : more) ? reading{} : r;
}

// Room for a copy of a setting whose cost is lowered.  libcrypt's hashes
// are at most 383 characters: a longer setting is judged as well by a
// copy cut short here.
constexpr size_t max_copied = 2 * max_hash;

// setting, read as r, with the least cost its method takes, into out:
// the rest of it as it is, and as long as it is, where libcrypt keeps a
// salt of any length (sha1crypt, SunMD5), so that its hash is as long.
// yescrypt's parameters are left as they are: libcrypt refuses at once
// those of a setting so long.
const char *cheapest(const reading &r, const char *setting, char (&out)[max_copied])
{
	if (r.m == nullptr || r.salt == nullptr)
		return setting;
	const method &m = *r.m;
	char least[24];
	if (m.p == param::digits && r.param_n > 0)
		(void)snprintf(least, sizeof least, "%0*llu", static_cast<int>(m.width), m.r.lo);
	else if (m.p == param::glued && r.param_n == m.width)
		(void)snprintf(least, sizeof least, "%.*s", static_cast<int>(m.cheapest.size()), m.cheapest.data());
	else
		return setting;
	const string_view s(setting);
	const string_view low(least);
	const size_t salt_end = static_cast<size_t>(r.salt - setting) + r.salt_n;
	size_t n = 0;
	auto put = [&](string_view piece) {
		const size_t room = std::min(piece.size(), sizeof out - 1 - n);
		memcpy(out + n, piece.data(), room);
		n += room;
	};
	put(string_view(setting, r.param));
	put(low);
	put(string_view(setting + r.param + r.param_n, salt_end - r.param - r.param_n));
	for (size_t pad = r.param_n - std::min(r.param_n, low.size()); pad > 0; pad--)
		put(".");
	put(string_view(setting + salt_end, s.size() - salt_end));
	out[n] = '\0';
	return out;
}

// A setting longer than any that crypt_gensalt makes may give a hash too
// long for libcrypt to take back as a setting (scrypt's salts run to
// hundreds of characters): such a hash could never be verified.  Only
// for those, the hash of an empty key with the least cost must hash to
// itself; it holds no secret.
bool verifies(const reading &r, const char *setting)
{
	if (strlen(setting) < max_made)
		return true;
	char copy[max_copied];
	char h[max_hash];
	const char *made = crypt("", cheapest(r, setting, copy));
	if (made == nullptr || made[0] == '*' || strlen(made) >= sizeof h)
		return false;
	memcpy(h, made, strlen(made) + 1);
	const char *again = crypt("", h);
	return again != nullptr && same_bytes(again, h);
}

// A salt libcrypt cannot use is refused before the prompt, so nobody
// types a password in vain.  The traditional two-character salt counts as
// a legacy method and stays usable.  arg, quoted in messages, is what the
// user gave for setting, read as r.
void check_salt(const reading &r, const char *setting, const char *arg)
{
#if HAVE_CRYPT_CHECKSALT
	switch (crypt_checksalt(setting)) {
	case CRYPT_SALT_OK:
	case CRYPT_SALT_METHOD_LEGACY:
	case CRYPT_SALT_TOO_CHEAP:
		break;
	case CRYPT_SALT_METHOD_DISABLED:
		refuse("hashing method disabled in this libcrypt:", arg);
	default:
		invalid(arg);
	}
#else
	// Without crypt_checksalt, libcrypt's verdict is the hash of an empty
	// key with the least cost, before the prompt.  A long setting gets it
	// below.
	char copy[max_copied];
	const char *h = strlen(setting) < max_made ? crypt("", cheapest(r, setting, copy)) : "";
	if (h == nullptr || h[0] == '*')
		invalid(arg);
#endif
	if (!verifies(r, setting))
		refuse_as_invalid(arg, ": libcrypt could not verify a hash made with it");
}

// Names the part of arg that libcrypt would refuse, and its bounds.
[[noreturn]] void refuse_fault(const reading &r, const char *arg)
{
	const method &m = *r.m;
	const char *name = m.name.data();
	char why[160];
	if (r.bad == fault::salt && m.rule == salt_rule::decoded)
		(void)snprintf(why, sizeof why, ": %s takes a salt of at most %zu characters that decodes into whole bytes",
			       name, m.max_salt);
	else if (r.bad == fault::salt)
		(void)snprintf(why, sizeof why, ": %s takes a salt of at least %zu characters", name, m.min_salt);
	else if (m.decode != nullptr)
		(void)snprintf(why, sizeof why, ": %s cannot take the parameters '%.*s'", name,
			       static_cast<int>(m.width), r.salt - m.width);
	else
		(void)snprintf(why, sizeof why, ": %s takes a %s from %0*llu to %llu", name, m.what.data(),
			       static_cast<int>(m.width), m.r.lo, m.r.hi);
	refuse_as_invalid(arg, why);
}

// Completes arg with a random salt from the operating system: a bare
// prefix takes the method's default cost, a setting whose salt is missing
// (r.salt points at its end) keeps its parameters.
const char *make_salt(const reading &r, const char *arg, char (&setting)[max_setting])
{
#if HAVE_CRYPT_GENSALT_RN
	char made[CRYPT_GENSALT_OUTPUT_SIZE];
	if (crypt_gensalt_rn(r.m->prefix.data(), 0, nullptr, 0, made, sizeof made) == nullptr) {
		char seen[max_shown + 4];
		fail(errno, "cannot make a salt for '%s'", shown(arg, seen));
	}
	// Another libcrypt may make a setting without a salt for a method.
	if (!has_salt(made))
		refuse("the hashing method of", arg, " takes no salt");

	string_view head(arg, r.prefix ? 0 : static_cast<size_t>(r.salt - arg));
	const char *tail = r.prefix ? made : salt_start(made);
	size_t rest = strlen(tail) + 1;
	if (head.size() + rest > sizeof setting)
		invalid(arg);
	memcpy(setting, head.data(), head.size());
	memcpy(setting + head.size(), tail, rest);
	return setting;
#else
	(void)r;
	(void)setting;
	refuse("this libcrypt cannot make a salt for", arg, "; give one");
#endif
}

// The faults that a salt and a stored hash share, in the order their
// messages name them: the method and the bytes first, then the
// parameters.
void check_reading(const reading &r, const char *arg)
{
	refuse_pasted(arg);
	if (*arg == '!' || *arg == '*')
		refuse_locked(arg);
	if (r.m == nullptr)
		invalid(arg);
	if (!r.m->salted)
		refuse("the hashing method of", arg, " takes no salt");
	if (r.bad != fault::none)
		refuse_fault(r, arg);
}

} // namespace

bool is_method_prefix(const char *s)
{
	return read(s).prefix;
}

const char *salt_start(const char *s)
{
	const reading r = read(s);
	return r.bad == fault::none ? r.salt : nullptr;
}

size_t bytes_used(const char *setting)
{
	const method *m = read(setting).m;
	if (m == nullptr)
		return 0;
	return m->prefix.empty() && strlen(setting) > des_hash ? bigcrypt_cut : m->cut;
}

const char *method_name(const char *setting)
{
	const method *m = read(setting).m;
	return m != nullptr ? m->name.data() : "";
}

bool has_salt(const char *s)
{
	const char *salt = salt_start(s);
	return salt != nullptr && *salt != '\0' && *salt != '$';
}

namespace {

// A word is read before anything else: a method's name, another name
// of one or a near miss, or one that libcrypt would read as a traditional
// salt of its first two characters.  used is how the setting chosen reads.
const char *complete(const char *arg, char (&setting)[max_setting], reading &used)
{
	const meaning is = lookup(arg);
	if (is.is == meaning::name) {
		const char *made = make_salt({.m = is.m, .prefix = true}, arg, setting);
		used = read(made);
		return made;
	}
	const reading r = read(arg);
	const size_t n = strlen(arg);
	if ((r.m != nullptr && r.m->prefix.empty() && n > des_salt && n < des_hash) || is.is == meaning::alias)
		refuse_word(arg, is);
	check_reading(r, arg);
	if (r.prefix || (r.salt != nullptr && *r.salt == '\0')) {
		const char *made = make_salt(r, arg, setting);
		used = read(made);
		return made;
	}
	// An empty salt followed by more ("$6$$", a stored unsalted hash) or
	// parameters cut short would be hashed without a salt.
	if (r.salt == nullptr || *r.salt == '$')
		refuse("empty salt in", arg);
	used = r;
	return arg;
}

} // namespace

const char *complete_salt(const char *arg, char (&setting)[max_setting])
{
	reading used;
	return complete(arg, setting, used);
}

const char *choose_salt(const char *arg, char (&setting)[max_setting])
{
	reading used;
	const char *use = complete(arg, setting, used);
	check_salt(used, use, arg);
	return use;
}

const char *stored_hash(const char *arg)
{
	noun = "hash";
	const meaning is = lookup(arg);
	if (is.is == meaning::name || is.is == meaning::alias)
		refuse_as_invalid(arg, ": a method's name, not a stored hash");
	const reading r = read(arg);
	check_reading(r, arg);
	if (r.prefix)
		refuse_as_invalid(arg, ": a method's prefix, not a stored hash");
	if (r.salt == nullptr || *r.salt == '$')
		refuse("empty salt in", arg);
	if (r.m->prefix.empty() && strlen(arg) < des_hash && strlen(arg) != des_salt)
		refuse_as_invalid(arg, ": no stored hash");
	if (!r.hashed)
		refuse_as_invalid(arg, ": a setting without its hash");
	check_salt(r, arg, arg);
	return arg;
}
