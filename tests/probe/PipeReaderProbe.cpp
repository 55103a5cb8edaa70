// Preloaded into the real game: each FIFO the game opens for writing has a reader at the open,
// which goes away before the game can write, as a reader that ends at the wrong moment does. The
// game's write then meets a pipe without a reader. Nothing else is changed.
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using OpenFn = int (*)(const char*, int, ...);

int openWithReaderGone(OpenFn real, const char* path, int flags, mode_t mode)
{
    struct stat info;
    if ((flags & O_ACCMODE) != O_WRONLY || ::stat(path, &info) != 0 || !S_ISFIFO(info.st_mode))
        return real(path, flags, mode);
    const int reader = real(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    const int fd = real(path, flags, mode);
    if (reader >= 0)
        ::close(reader);
    return fd;
}

mode_t modeArgument(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C"
{

    int open(const char* path, int flags, ...)
    {
        static const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
        va_list args;
        va_start(args, flags);
        const mode_t mode = modeArgument(flags, args);
        va_end(args);
        return openWithReaderGone(real, path, flags, mode);
    }

    int open64(const char* path, int flags, ...)
    {
        static const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
        va_list args;
        va_start(args, flags);
        const mode_t mode = modeArgument(flags, args);
        va_end(args);
        return openWithReaderGone(real, path, flags, mode);
    }

} // extern "C"
