/* The public header used from C: the exports link and behave as from C++. */
#include "snapshot/qel.h"

#include <stdio.h>
#include <string.h>

/* Failed checks are counted rather than ending the run, so one run reports them all. */
static int failures = 0;

/* The do/while wrapper makes the macro a single statement, so it works with a semicolon in an
   unbraced if. */
#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition);                                  \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

/* Kept at file level because the callback signature has no parameter for host data. */
static int calls = 0;

/* Returning 0 lets the walk go on. */
static int32_t QEL_CALL countChunks(const void* chunk, const void* data, uint32_t length) {
    (void)chunk;
    (void)data;
    (void)length;
    ++calls;
    return 0;
}

int main(void) {
    CHECK(strcmp(GetQELErrorString(ERR_BAD_FORMAT), "Invalid QEL file format") == 0);
    CHECK(strcmp(GetQELErrorString(12345u), "Undefined error") == 0);

    /* 24 bytes: the 8-byte header, then a chunk head whose little-endian size field says 8, then
       those 8 bytes. */
    static const uint8_t snapshot[] = {'Z', 'X', 'S', 'T', 1, 4, 1, 0, 'S', 'P', 'C', 'R',
                                       8,   0,   0,   0,   7, 0, 0, 0, 0,   0,   0,   0};
    ChunkCallback callback = countChunks;
    CHECK(LoadQELStateFromMemory(snapshot, sizeof snapshot, callback) == 1);
    /* One call for the header and one for SPCR. Checked before the next load, which would raise
       the count again. */
    CHECK(calls == 2);
    /* With one byte less, the chunk claims 8 bytes where 7 remain. */
    CHECK(LoadQELStateFromMemory(snapshot, sizeof snapshot - 1, callback) == 0);
    CHECK(GetQELLastError() == ERR_BAD_FORMAT);

    uint8_t page[16384];
    /* Enough only because the page is a single repeated byte, which deflates to very little. */
    uint8_t packed[64];
    uint8_t unpacked[16384];
    memset(page, 0xAB, sizeof page);
    const int32_t packedBytes = ZLIB_CompressBlock(page, sizeof page, packed, sizeof packed);
    CHECK(packedBytes > 0);
    CHECK(ZLIB_DecompressBlock(packed, (uint32_t)packedBytes, unpacked, sizeof unpacked) == 16384);
    CHECK(memcmp(page, unpacked, sizeof page) == 0);

    SetQELLastError(ERR_FILE_EXISTS);
    CHECK(GetQELLastError() == 0x20000002u);
    /* Reduced to 0 or 1, since many systems keep just the low 8 bits of an exit status and 256
       failures would look like success. */
    return failures == 0 ? 0 : 1;
}
