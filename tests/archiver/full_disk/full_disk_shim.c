// Preloaded into the archiver by tests to make the disk "fill up" at a chosen point, as another
// program writing to the same disk would, whatever the archiver counted before:
//   AUTOEXTRACT_TEST_FULL_AFTER_CREATES=N  the (N+1)th file, folder or link made fails
//   AUTOEXTRACT_TEST_FULL_AFTER_BYTES=N    writes to files fail once N bytes were written
//   AUTOEXTRACT_TEST_FULL_ERRNO=N          the error they fail with (ENOSPC unless given)
//   AUTOEXTRACT_TEST_AVAILABLE_BYTES=N     every file system says it has N bytes free, whatever other
//                                          programs free or take meanwhile
// Standard input, output and error are never failed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

static long long limitFrom(const char* variable)
{
    const char* text = getenv(variable);
    return text && *text ? atoll(text) : -1;
}

static atomic_llong creates;
static atomic_llong bytes;

static int failure(void)
{
    const long long error = limitFrom("AUTOEXTRACT_TEST_FULL_ERRNO");
    return error > 0 ? (int)error : ENOSPC;
}

// True when one more creation is to fail.
static int createFails(void)
{
    const long long limit = limitFrom("AUTOEXTRACT_TEST_FULL_AFTER_CREATES");
    return limit >= 0 && atomic_fetch_add(&creates, 1) >= limit;
}

static int openWith(const char* name, int dirFd, const char* path, int flags, mode_t mode)
{
    if ((flags & O_CREAT) && createFails()) {
        errno = failure();
        return -1;
    }
    int (*next)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, name);
    return next(dirFd, path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return openWith("openat", dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return openWith("openat64", dirFd, path, flags, mode);
}

int mkdirat(int dirFd, const char* path, mode_t mode)
{
    if (createFails()) {
        errno = failure();
        return -1;
    }
    int (*next)(int, const char*, mode_t) = (int (*)(int, const char*, mode_t))dlsym(RTLD_NEXT, "mkdirat");
    return next(dirFd, path, mode);
}

int symlinkat(const char* target, int dirFd, const char* path)
{
    if (createFails()) {
        errno = failure();
        return -1;
    }
    int (*next)(const char*, int, const char*) = (int (*)(const char*, int, const char*))dlsym(RTLD_NEXT, "symlinkat");
    return next(target, dirFd, path);
}

// True when a write of size bytes more to fd is to fail.
static int writeFails(int fd, size_t size)
{
    const long long limit = limitFrom("AUTOEXTRACT_TEST_FULL_AFTER_BYTES");
    return fd > 2 && limit >= 0 && atomic_fetch_add(&bytes, (long long)size) + (long long)size > limit;
}

ssize_t write(int fd, const void* data, size_t size)
{
    if (writeFails(fd, size)) {
        errno = failure();
        return -1;
    }
    ssize_t (*next)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    return next(fd, data, size);
}

// Writes at an offset (the 7z blocks' workers write files in pieces out of order) count alike.
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    if (writeFails(fd, size)) {
        errno = failure();
        return -1;
    }
    ssize_t (*next)(int, const void*, size_t, off64_t) =
        (ssize_t(*)(int, const void*, size_t, off64_t))dlsym(RTLD_NEXT, "pwrite64");
    return next(fd, data, size, offset);
}

// Copies by the kernel from the archive (a disc's files) count as writes of what they copy.
ssize_t copy_file_range(int inFd, off64_t* inOffset, int outFd, off64_t* outOffset, size_t size, unsigned flags)
{
    if (writeFails(outFd, size)) {
        errno = failure();
        return -1;
    }
    ssize_t (*next)(int, off64_t*, int, off64_t*, size_t, unsigned) =
        (ssize_t(*)(int, off64_t*, int, off64_t*, size_t, unsigned))dlsym(RTLD_NEXT, "copy_file_range");
    return next(inFd, inOffset, outFd, outOffset, size, flags);
}

#if !defined(_FILE_OFFSET_BITS) || _FILE_OFFSET_BITS != 64
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    return pwrite64(fd, data, size, offset);
}
#endif

static int statusWith(const char* name, int fd, struct statvfs* status)
{
    int (*next)(int, struct statvfs*) = (int (*)(int, struct statvfs*))dlsym(RTLD_NEXT, name);
    const int result = next(fd, status);
    const long long available = limitFrom("AUTOEXTRACT_TEST_AVAILABLE_BYTES");
    if (result == 0 && available >= 0 && status->f_frsize > 0) {
        status->f_bavail = (fsblkcnt_t)(available / (long long)status->f_frsize);
        status->f_bfree = status->f_bavail;
    }
    return result;
}

int fstatvfs(int fd, struct statvfs* status)
{
    return statusWith("fstatvfs", fd, status);
}

// The same call under its large-file name (the same structure on 64-bit systems).
int fstatvfs64(int fd, struct statvfs64* status)
{
    return statusWith("fstatvfs64", fd, (struct statvfs*)status);
}
