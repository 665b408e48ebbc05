/* qel: loads and saves ZX Spectrum machine-state snapshots in the ZX-State (SZX) chunk format.
 *
 * Loading walks a snapshot and hands every known chunk to a callback of the host, with memory pages,
 * ROM images and embedded tape and disk images already inflated. Saving writes one chunk per call to a
 * file the host has opened, deflating the data where the chunk's flags ask for it.
 *
 * Functions return 1 (or a byte count) for success and 0 (or -1 for the two zlib functions) for
 * failure; the reason is the calling thread's last-error value (GetQELLastError), one of the codes
 * below, the result of the host's callback, or an errno value of a failed write. */
#ifndef QEL_H
#define QEL_H

#include <stdint.h>

#if defined(_WIN32)
#define QEL_CALL __stdcall
#if defined(QEL_BUILDING_LIBRARY)
#define QEL_API __declspec(dllexport)
#else
#define QEL_API __declspec(dllimport)
#endif
#else
#define QEL_CALL
#define QEL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's own last-error codes; GetQELErrorString gives their texts. */
enum QELErrorCode {
    ERR_OUT_OF_MEMORY = 0x20000000,
    ERR_FILE_NOT_FOUND = 0x20000001,
    ERR_FILE_EXISTS = 0x20000002, /* never produced by the library; free for the host */
    ERR_BAD_FORMAT = 0x20000003,
    ERR_ZLIB = 0x20000004,
    ERR_BLOCK_SIZE = 0x20000005
};

/* Called once for the file header (no data) and once per known chunk, in file order. `chunk` points at
 * the chunk's 4-byte ID inside the snapshot; `data` is the chunk's (inflated) data or null, valid only
 * during the call. Return 0 to go on; any other value stops the load, which then returns 0 with that
 * value as the last-error value. */
typedef int32_t(QEL_CALL* ChunkCallback)(const void* chunk, const void* data, uint32_t length);

/* Loads the snapshot file `fileName` and walks its chunks with `callback` (never null); 1 when the whole
 * snapshot was walked, else 0. */
QEL_API int32_t QEL_CALL LoadQELStateFromFile(const char* fileName, ChunkCallback callback);

/* Walks `length` snapshot bytes at `snapshot` (only read); 1 when all were walked, else 0. */
QEL_API int32_t QEL_CALL LoadQELStateFromMemory(const void* snapshot, uint32_t length,
                                                ChunkCallback callback);

/* Writes one chunk at the current position of `fd`, a POSIX file descriptor open for writing. `chunk` is
 * the host's record of the chunk (laid out as in the file, ending in one placeholder byte where the chunk
 * carries data); its size field and some fields per chunk kind are filled in. Memory pages and fixed-size
 * ROM images are always read whole from `data` (16384 bytes for RAMP, for example), whatever `length`
 * says. Returns 1, or 0 when the save failed: every check, file read and deflate comes before the first
 * byte is written, and a chunk whose write fails part way at the end of a regular file is cut back off
 * it. A record with an ID the library does not know writes nothing and returns 1. A header record
 * ("ZXST") goes first. */
QEL_API int32_t QEL_CALL SaveQELBlockToFilehandle(int fd, void* chunk, const void* data, uint32_t length);

/* The text of a last-error code; never null. */
QEL_API const char* QEL_CALL GetQELErrorString(uint32_t code);

/* One-shot zlib deflate (level 9) of `srcLength` bytes into at most `dstCapacity` bytes; the number of
 * bytes written, or -1 (also when the stream does not fit). Sets no last-error value. */
QEL_API int32_t QEL_CALL ZLIB_CompressBlock(const void* src, uint32_t srcLength, void* dst,
                                            uint32_t dstCapacity);

/* One-shot inflate of a complete zlib stream; the number of bytes produced, or -1 for a destination too
 * small, corrupt data or a stream that stops early. Sets no last-error value. */
QEL_API int32_t QEL_CALL ZLIB_DecompressBlock(const void* src, uint32_t srcLength, void* dst,
                                              uint32_t dstCapacity);

/* The calling thread's last-error value; each thread has its own. */
QEL_API uint32_t QEL_CALL GetQELLastError(void);
QEL_API void QEL_CALL SetQELLastError(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif /* QEL_H */
