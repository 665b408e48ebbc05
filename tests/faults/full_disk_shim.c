// A full disk where mounting a small file system is not possible: loaded with LD_PRELOAD, it fails
// every write of data, and every fsync, to a file under the folder CASRIP_FULL_DISK names, with
// ENOSPC, as a file system without a free block does (files are still created, as long as inodes
// are left). Everything else passes through.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int underFullDisk(int fd) {
    static char folder[PATH_MAX];
    static size_t folderLength;
    if (folderLength == 0) {
        const char* named = getenv("CASRIP_FULL_DISK");
        if (!named || !realpath(named, folder))
            return 0;
        folderLength = strlen(folder);
    }
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    return strncmp(path, folder, folderLength) == 0 &&
           (path[folderLength] == '/' || path[folderLength] == '\0');
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* bytes, size_t n) {
    if (n > 0 && underFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(write)(fd, bytes, n);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    size_t n = 0;
    for (int i = 0; i < count; ++i)
        n += parts[i].iov_len;
    if (n > 0 && underFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(writev)(fd, parts, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t offset) {
    if (n > 0 && underFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(pwrite)(fd, bytes, n, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t offset) {
    if (n > 0 && underFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(pwrite64)(fd, bytes, n, offset);
}

int fsync(int fd) {
    if (underFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
    if (underFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(fdatasync)(fd);
}
