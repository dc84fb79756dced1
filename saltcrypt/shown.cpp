// SPDX-License-Identifier: MIT
// Apart from the rest of output.cpp, so that the fuzz target of the salt
// argument, which ends a run its own way, quotes as the command does.
#include "output.h"

#include <cstring>

const char *shown(const char *s, char (&out)[max_shown + 4])
{
	size_t i = 0;
	for (; s[i] != '\0' && i < max_shown; i++) {
		unsigned char c = static_cast<unsigned char>(s[i]);
		out[i] = c >= 0x20 && c < 0x7f ? s[i] : '?';
	}
	memcpy(out + i, s[i] != '\0' ? "..." : "", s[i] != '\0' ? 4 : 1);
	return out;
}
