// SPDX-License-Identifier: MIT
// What differs between the platforms saltcrypt builds on, in one place:
// where crypt(3) is declared, and how memory is wiped so that no
// compiler drops the wipe as a dead store; and beside the wipe, how
// secrets are compared.
#ifndef SALTCRYPT_PLATFORM_H
#define SALTCRYPT_PLATFORM_H

#include "config.h"

#if HAVE_CRYPT_H
#include <crypt.h>
#else
#include <unistd.h> // POSIX declares crypt here
#endif

#include <cstddef>

void wipe(void *p, size_t n);

// Whether n bytes of a and b are the same.  Every byte is compared, so
// that the time taken tells nothing of where they differ; and memcmp
// would be one more function for the dynamic linker to bind as the
// program starts.
bool same_secret(const char *a, const char *b, size_t n);

#endif
