/*
 * Provides Windows-style file calls on POSIX descriptors. CreateFileA translates the path and
 * flags and wraps the descriptor in a FileObject, which the other handle calls get back through
 * file_of and which closes the descriptor when destroyed. Overlapped requests are carried out at
 * once: ReadFile and WriteFile finish the transfer, record status and byte count in the OVERLAPPED
 * and set its event before returning, and GetOverlappedResult merely reads that record. Failures
 * go through SetLastError, with errno translated where a system call was the cause.
 */
#include "platform/os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/event.h"
#include "platform/os/path.h"

namespace pf {

namespace {

// Owns the descriptor, hence no copying: a second owner would close the same number twice. The
// overlapped flag is fixed at opening and decides whether a read needs an OVERLAPPED record and
// whether positioned transfers move the file pointer.
class FileObject final : public KernelObject {
public:
    FileObject(int fd, bool overlapped) : m_fd(fd), m_overlapped(overlapped) {}
    ~FileObject() override { ::close(m_fd); }
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    // A file handle is signalled whenever no operation is pending, which is always here.
    DWORD Wait(DWORD) override { return WAIT_OBJECT_0; }

    int fd() const { return m_fd; }
    bool overlapped() const { return m_overlapped; }

private:
    int m_fd;
    bool m_overlapped;
};

FileObject* file_of(HANDLE handle) {
    if (!is_valid_handle(handle)) return nullptr;
    // The cast rejects handles of other kinds, such as events, so callers need only test for null.
    return dynamic_cast<FileObject*>(handle);
}

DWORD error_from_errno(int error) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    // Reading a descriptor opened only for writing, or the reverse, gives EBADF, which in Windows
    // terms is denied access.
    case EBADF: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    // Errors without a match count as read faults; WriteFile therefore makes its own choice of
    // codes.
    default: return ERROR_READ_FAULT;
    }
}

BOOL fail_errno() {
    // Must be called straight after the failed system call, before anything else can change errno.
    SetLastError(error_from_errno(errno));
    return FALSE;
}

// Reads until `count` bytes are in or the file ends; -1 on an error. `offset` < 0 reads at the
// file pointer.
long long read_fully(int fd, void* buffer, DWORD count, long long offset) {
    auto* out = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < count) {
        ssize_t n = offset < 0 ? ::read(fd, out + done, count - done)
                               : ::pread(fd, out + done, count - done, offset + done);
        if (n < 0) {
            // A signal that interrupts the call before any byte was moved is no failure; the same
            // piece is tried again.
            if (errno == EINTR) continue;
            return -1;
        }
        // Zero bytes means the end of the file, so the result may be smaller than count; only a
        // result below zero is an error.
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    return done;
}

// Repeats short writes until all count bytes are out; a negative offset writes at the file
// pointer. After -1, bytes from earlier rounds may already be in the file.
long long write_fully(int fd, const void* buffer, DWORD count, long long offset) {
    const auto* in = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < count) {
        ssize_t n = offset < 0 ? ::write(fd, in + done, count - done)
                               : ::pwrite(fd, in + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<DWORD>(n);
    }
    return done;
}

long long offset_of(const OVERLAPPED* ov) {
    // The high half is widened before the shift, which would otherwise lose it: OffsetHigh 1 and
    // Offset 16 give 4294967312.
    return static_cast<long long>((static_cast<unsigned long long>(ov->OffsetHigh) << 32) | ov->Offset);
}

// Fills in an overlapped record for an operation that has already completed.
void complete(OVERLAPPED* ov, DWORD status, DWORD bytes) {
    ov->Internal = status;
    ov->InternalHigh = bytes;
    // The event is set last, so a thread it wakes finds status and byte count already filled in.
    if (ov->hEvent != nullptr) SetEvent(ov->hEvent);
}

FILETIME to_filetime(const struct timespec& t) {
    // Seconds from 1601-01-01 to 1970-01-01.
    constexpr long long kEpochDelta = 11644473600LL;
    // FILETIME counts steps of 100 ns, ten million to the second. For the Unix time 0 this gives
    // 116444736000000000, split below into the high half 0x019DB1DE and the low half 0xD53E8000.
    long long ticks = (static_cast<long long>(t.tv_sec) + kEpochDelta) * 10000000LL + t.tv_nsec / 100;
    // Times before 1601 would turn into huge values in the unsigned halves, so they become 0.
    if (ticks < 0) ticks = 0;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    return ft;
}

// Translates access and disposition into flags for open. An unknown disposition clears ok, and the
// flags returned with it must not be used. Access bits that name neither read nor write give a
// read-only descriptor.
int open_flags(DWORD access, DWORD disposition, bool* ok) {
    *ok = true;
    int flags = O_CLOEXEC;
    bool read = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    // O_EXCL makes the system itself refuse an existing file, with no gap between the check and
    // the creation.
    case CREATE_NEW: return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return flags;
    case OPEN_ALWAYS: return flags | O_CREAT;
    case TRUNCATE_EXISTING: return flags | O_TRUNC;
    default: *ok = false; return flags;
    }
}

}  // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE template_file) {
    bool ok = false;
    int oflags = open_flags(access, disposition, &ok);
    if (path == nullptr || *path == '\0' || !ok) {
        SetLastError(ok ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string native = fs::native_path(path);
    struct stat st;
    // Has to be asked before open, which may create the file; afterwards an old file could not be
    // told from a new one.
    bool existed = ::stat(native.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(native.c_str(), oflags, 0666);
    if (fd < 0) {
        // Creating in a folder that does not exist is a missing path, not a missing file.
        SetLastError(errno == ENOENT && (oflags & O_CREAT) ? ERROR_PATH_NOT_FOUND : error_from_errno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // The folder check above can race with a rename; the descriptor is what counts.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // For these two dispositions the call succeeds and the last error tells whether the file was
    // there before; on other successful opens it is cleared.
    bool reports_existing = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(existed && reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return new FileObject(fd, (flags & FILE_FLAG_OVERLAPPED) != 0);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped) {
    // Zeroed before any check, so each failure below leaves a count of 0.
    if (read != nullptr) *read = 0;
    FileObject* f = file_of(file);
    if (f == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (buffer == nullptr && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (overlapped == nullptr) {
        // A file opened for overlapped use has no file pointer to rely on, so a read without a
        // record is refused.
        if (f->overlapped()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        long long n = read_fully(f->fd(), buffer, count, -1);
        if (n < 0) return fail_errno();
        // At the end of the file this is a success with 0 bytes, unlike the overlapped case below,
        // which fails with ERROR_HANDLE_EOF.
        if (read != nullptr) *read = static_cast<DWORD>(n);
        return TRUE;
    }
    long long offset = offset_of(overlapped);
    long long n = read_fully(f->fd(), buffer, count, offset);
    if (n < 0) {
        // Translated before complete runs, because setting the event could change errno.
        DWORD error = error_from_errno(errno);
        complete(overlapped, error, 0);
        SetLastError(error);
        return FALSE;
    }
    // A positioned read leaves the file pointer alone, so on an ordinary handle it is moved by
    // hand to just behind the data: offset 100 and 20 bytes read give 120.
    if (!f->overlapped()) ::lseek(f->fd(), offset + n, SEEK_SET);
    // Only a read that asked for something can hit the end; a request for 0 bytes succeeds.
    if (n == 0 && count > 0) {
        complete(overlapped, ERROR_HANDLE_EOF, 0);
        SetLastError(ERROR_HANDLE_EOF);
        return FALSE;
    }
    complete(overlapped, ERROR_SUCCESS, static_cast<DWORD>(n));
    if (read != nullptr) *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, OVERLAPPED* overlapped) {
    if (written != nullptr) *written = 0;
    FileObject* f = file_of(file);
    if (f == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (buffer == nullptr && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without a record, -1 makes write_fully use the file pointer.
    long long offset = overlapped != nullptr ? offset_of(overlapped) : -1;
    long long n = write_fully(f->fd(), buffer, count, offset);
    if (n < 0) {
        DWORD error = errno == ENOSPC ? ERROR_DISK_FULL : errno == EBADF ? ERROR_ACCESS_DENIED
                                                                         : ERROR_WRITE_FAULT;
        if (overlapped != nullptr) complete(overlapped, error, 0);
        SetLastError(error);
        return FALSE;
    }
    if (overlapped != nullptr) {
        // As in ReadFile, an ordinary handle continues behind the bytes just written.
        if (!f->overlapped()) ::lseek(f->fd(), offset + n, SEEK_SET);
        complete(overlapped, ERROR_SUCCESS, static_cast<DWORD>(n));
    }
    if (written != nullptr) *written = static_cast<DWORD>(n);
    return TRUE;
}

// Nothing can be pending by the time this is called, so wait makes no difference and the stored
// result is returned at once. The byte count is handed over even when the stored status is an
// error; complete was then given 0.
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
    if (transferred != nullptr) *transferred = 0;
    if (file_of(file) == nullptr || overlapped == nullptr) {
        SetLastError(file_of(file) == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (transferred != nullptr) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (overlapped->Internal != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(overlapped->Internal));
        return FALSE;
    }
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
    FileObject* f = file_of(file);
    if (f == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high half given, the two halves form one signed 64-bit distance; the low one goes
    // through DWORD so its sign does not spill upwards. High -1 and low -16 together mean 16 back,
    // high 1 and low 0 mean 4 GiB forward. Without a high half, distance is signed by itself.
    long long move = distance_high != nullptr
                         ? static_cast<long long>((static_cast<unsigned long long>(
                                                       static_cast<DWORD>(*distance_high)) << 32) |
                                                  static_cast<DWORD>(distance))
                         : static_cast<long long>(distance);
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Remembered because finding the end of the file below moves the pointer, and a refused seek
    // has to put it back.
    off_t current = ::lseek(f->fd(), 0, SEEK_CUR);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? current : ::lseek(f->fd(), 0, SEEK_END);
    if (base + move < 0) {
        ::lseek(f->fd(), current, SEEK_SET);
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    off_t position = ::lseek(f->fd(), base + move, SEEK_SET);
    if (position < 0) {
        fail_errno();
        return INVALID_SET_FILE_POINTER;
    }
    if (distance_high != nullptr) *distance_high = static_cast<LONG>(static_cast<unsigned long long>(position) >> 32);
    // The low half of a valid position can equal INVALID_SET_FILE_POINTER, as at 0xFFFFFFFF; a
    // cleared last error lets the caller tell the two apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position & 0xFFFFFFFF);
}

DWORD GetFileSize(HANDLE file, DWORD* size_high) {
    FileObject* f = file_of(file);
    struct stat st;
    if (f == nullptr || ::fstat(f->fd(), &st) != 0) {
        SetLastError(f == nullptr ? ERROR_INVALID_HANDLE : error_from_errno(errno));
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<unsigned long long>(st.st_size);
    if (size_high != nullptr) *size_high = static_cast<DWORD>(size >> 32);
    // Cleared for the same reason as in SetFilePointer: a size whose low half is 0xFFFFFFFF looks
    // like INVALID_FILE_SIZE.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write) {
    FileObject* f = file_of(file);
    struct stat st;
    if (f == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (::fstat(f->fd(), &st) != 0) return fail_errno();
    // Linux keeps no creation time in stat; the status-change time is the closest.
    if (creation != nullptr) *creation = to_filetime(st.st_ctim);
    if (last_access != nullptr) *last_access = to_filetime(st.st_atim);
    if (last_write != nullptr) *last_write = to_filetime(st.st_mtim);
    return TRUE;
}

BOOL DeleteFileA(const char* path) {
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string native = fs::native_path(path);
    struct stat st;
    // Looks at the link and not at its target, so a symbolic link to a folder passes the test
    // below and only the link is removed.
    if (::lstat(native.c_str(), &st) != 0) return fail_errno();
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(native.c_str()) != 0) return fail_errno();
    return TRUE;
}

BOOL CreateDirectoryA(const char* path, void* security) {
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string native = fs::native_path(path);
    if (::mkdir(native.c_str(), 0777) != 0) {
        // An existing name is reported as ERROR_ALREADY_EXISTS, where the general table would say
        // ERROR_FILE_EXISTS. ENOENT means that a parent folder is missing, since mkdir creates
        // only the last component.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                     : errno == ENOENT ? ERROR_PATH_NOT_FOUND : error_from_errno(errno));
        return FALSE;
    }
    return TRUE;
}

}  // namespace pf
