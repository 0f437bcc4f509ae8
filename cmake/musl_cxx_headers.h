/* Given to every C++ unit of the musl build before any header: what
   libstdc++'s headers, configured for glibc, ask of the C library. */
#pragma once

/* libstdc++'s <bits/os_defines.h> tests glibc's version with this macro of
   glibc's <features.h>; musl has no such version, and none of the glibc
   changes those tests follow (a gets declared, isinf and isnan, thread ids
   without libpthread) is taken as present. */
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
