/* VELQUAR_API marks what libvelquar.so exports. The library is compiled
 * with every other symbol hidden (-fvisibility=hidden), so a program that
 * links it sees the interface of velquar.hpp and velquar.h and nothing of
 * the library's own functions. The mark changes nothing for a program
 * that links libvelquar.a. Plain C, since velquar.h includes it. */
#ifndef VELQUAR_EXPORT_H
#define VELQUAR_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define VELQUAR_API __attribute__((visibility("default")))
#else
#define VELQUAR_API
#endif

#endif
