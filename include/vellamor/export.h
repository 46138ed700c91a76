// SPDX-License-Identifier: BSD-3-Clause
/* Symbol visibility for the Vellamor library.
 *
 * The library is built with hidden visibility; only what is marked
 * VELLAMOR_API (the C exports of vellamor.h and the documented routine-level
 * C++ interface of the other headers in this folder) is exported. */
#ifndef VELLAMOR_EXPORT_H
#define VELLAMOR_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define VELLAMOR_API __attribute__((visibility("default")))
#else
#define VELLAMOR_API
#endif

/* Every C export is noexcept when seen from C++: no exception crosses the
 * C boundary. */
#ifdef __cplusplus
#define VELLAMOR_NOEXCEPT noexcept
#else
#define VELLAMOR_NOEXCEPT
#endif

#endif /* VELLAMOR_EXPORT_H */
