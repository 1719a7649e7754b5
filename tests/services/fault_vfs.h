// A fault-injecting SQLite VFS for the store's tests: it wraps the default VFS (as SQLite's own test
// suite does) and, while armed, makes chosen calls fail with a chosen result code, so a full disk,
// an I/O error, a lock held elsewhere, a read-only file or folder or lack of memory can be produced
// without root and without a real device. While a FaultVfs object lives it is SQLite's default VFS.
#pragma once

namespace munch::test {

enum class FaultOp {
    Open,        // xOpen of the file
    OpenAsRead,  // xOpen succeeds, but read-only, as for a file without write permission
    Read,        // xRead
    Write,       // xWrite
    Sync,        // xSync
    Truncate,    // xTruncate
    Lock,        // xLock (the database file's locks: another process holding it)
    ShmMap,      // xShmMap (the -shm index cannot be made or grown: a full disk at open)
    ShmLock,     // xShmLock (the WAL's write lock held by another process)
};

// Which files a fault hits (the -shm index is reached through the database file: ShmMap, ShmLock).
enum class FaultFile { Any, Main, Wal, NotMain };

struct Fault {
    FaultOp op;
    int rc;  // the SQLite result code the call returns
    FaultFile file = FaultFile::Any;
};

class FaultVfs {
  public:
    FaultVfs();   // registers the wrapper as the default VFS, disarmed
    ~FaultVfs();  // restores the previous default
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    void Arm(const Fault& fault);  // every matching call fails from now on
    void Disarm();
    int hits() const;  // matching calls failed since the last Arm
};

}  // namespace munch::test
