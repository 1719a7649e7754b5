// The wrapper forwards every call to the VFS that was the default before it; an armed fault is
// checked first. Only one FaultVfs lives at a time, so its state is file-local.
#include "fault_vfs.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace munch::test {

namespace {

// SQLite reaches this code through two function tables: g_vfs for opening and naming files,
// g_methods for calls on an open file. The constructor fills both and registers g_vfs; Open then
// sets up a WrappedFile, tags it with its kind and points it at g_methods, so later reads, writes,
// syncs and lock requests pass Hit before they reach the real file. Arm and Disarm change what Hit
// answers, also for files already open. Connections made through the wrapper must be closed before
// the FaultVfs is destroyed, because the VFS functions call through g_real, which the destructor
// clears.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
bool g_armed = false;
Fault g_fault{FaultOp::Read, SQLITE_OK};
int g_hits = 0;

// SQLite allocates szOsFile bytes per file and hands them over as a sqlite3_file*. The base has to
// stay the first member, or the cast in W would point at the wrong bytes.
struct WrappedFile {
    sqlite3_file base;
    FaultFile kind;
    // The real VFS's file object starts right behind this one in the same allocation; the
    // constructor's szOsFile leaves the room for it.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

WrappedFile* W(sqlite3_file* f) {
    return reinterpret_cast<WrappedFile*>(f);
}

// The first argument is the fault's filter, the second the tag Open gave the file. NotMain as a
// filter takes in the WAL too, while Wal takes only the WAL: a rollback journal, tagged NotMain,
// matches NotMain but not Wal.
bool Matches(FaultFile want, FaultFile kind) {
    switch (want) {
        case FaultFile::Any:
            return true;
        case FaultFile::NotMain:
            return kind != FaultFile::Main;
        default:
            return want == kind;
    }
}

// True (and counts a hit) when the armed fault applies to this call.
bool Hit(FaultOp op, FaultFile kind) {
    // The counter moves only when armed state, operation and file all match, so a test can tell
    // from hits() whether its fault struck at all.
    if (!g_armed || g_fault.op != op || !Matches(g_fault.file, kind)) return false;
    ++g_hits;
    return true;
}

// Closing is never made to fail, so files can be released while a fault is armed.
int Close(sqlite3_file* f) {
    return W(f)->real()->pMethods->xClose(W(f)->real());
}
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    if (Hit(FaultOp::Read, W(f)->kind)) return g_fault.rc;
    return W(f)->real()->pMethods->xRead(W(f)->real(), buf, amount, offset);
}
int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    // The fault answers before the real call, so a failed write leaves the file's bytes as they
    // were.
    if (Hit(FaultOp::Write, W(f)->kind)) return g_fault.rc;
    return W(f)->real()->pMethods->xWrite(W(f)->real(), buf, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (Hit(FaultOp::Truncate, W(f)->kind)) return g_fault.rc;
    return W(f)->real()->pMethods->xTruncate(W(f)->real(), size);
}
int Sync(sqlite3_file* f, int flags) {
    if (Hit(FaultOp::Sync, W(f)->kind)) return g_fault.rc;
    return W(f)->real()->pMethods->xSync(W(f)->real(), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return W(f)->real()->pMethods->xFileSize(W(f)->real(), size);
}
int Lock(sqlite3_file* f, int level) {
    if (Hit(FaultOp::Lock, W(f)->kind)) return g_fault.rc;
    return W(f)->real()->pMethods->xLock(W(f)->real(), level);
}
int Unlock(sqlite3_file* f, int level) {
    return W(f)->real()->pMethods->xUnlock(W(f)->real(), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return W(f)->real()->pMethods->xCheckReservedLock(W(f)->real(), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return W(f)->real()->pMethods->xFileControl(W(f)->real(), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return W(f)->real()->pMethods->xSectorSize(W(f)->real());
}
int DeviceCharacteristics(sqlite3_file* f) {
    return W(f)->real()->pMethods->xDeviceCharacteristics(W(f)->real());
}
int ShmMap(sqlite3_file* f, int page, int pageSize, int extend, void volatile** out) {
    // The kind passed is Any, not the file's own tag, which here would be that of the database
    // file. A ShmMap fault therefore strikes with the filter Any or NotMain, but not with Main or
    // Wal.
    if (Hit(FaultOp::ShmMap, FaultFile::Any)) return g_fault.rc;
    return W(f)->real()->pMethods->xShmMap(W(f)->real(), page, pageSize, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    // Only taking an exclusive lock fails, as when another connection holds it; releases always work.
    if ((flags & SQLITE_SHM_LOCK) && (flags & SQLITE_SHM_EXCLUSIVE) && Hit(FaultOp::ShmLock, FaultFile::Any))
        return g_fault.rc;
    return W(f)->real()->pMethods->xShmLock(W(f)->real(), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    W(f)->real()->pMethods->xShmBarrier(W(f)->real());
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return W(f)->real()->pMethods->xShmUnmap(W(f)->real(), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return W(f)->real()->pMethods->xFetch(W(f)->real(), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    return W(f)->real()->pMethods->xUnfetch(W(f)->real(), offset, p);
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    WrappedFile* w = W(f);
    // SQLite calls xClose after a failed open only if pMethods is set. Null here keeps it from
    // closing a file that was never opened.
    w->base.pMethods = nullptr;
    // Exactly one tag per file: whatever is neither the main database nor the WAL, such as a
    // journal or temporary file, becomes NotMain.
    w->kind = (flags & SQLITE_OPEN_MAIN_DB) ? FaultFile::Main
              : (flags & SQLITE_OPEN_WAL)   ? FaultFile::Wal
                                            : FaultFile::NotMain;
    if (Hit(FaultOp::Open, w->kind)) return g_fault.rc;
    // This fault changes the request instead of failing it, so g_fault.rc is not used. CREATE has
    // to go together with READWRITE, since SQLite does not allow it with a read-only open. A file
    // requested read-only passes through uncounted.
    if ((flags & SQLITE_OPEN_READWRITE) && Hit(FaultOp::OpenAsRead, w->kind))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    const int rc = g_real->xOpen(g_real, name, w->real(), flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    // SQLite looks at the shm methods from version 2 and at xFetch and xUnfetch from version 3.
    // The wrapper must not promise more than the real file has: a real version 1 stays 1, and a 4
    // becomes 3, the last one this table fills.
    g_methods.iVersion = w->real()->pMethods->iVersion < 3 ? w->real()->pMethods->iVersion : 3;
    w->base.pMethods = &g_methods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    // The real VFS gets its own struct as first argument, not the wrapper's, because it may keep
    // private data there. The functions below do the same.
    return g_real->xDelete(g_real, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real->xAccess(g_real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_real->xFullPathname(g_real, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return g_real->xDlOpen(g_real, name);
}
void DlError(sqlite3_vfs*, int n, char* out) {
    g_real->xDlError(g_real, n, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_real->xDlSym(g_real, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) {
    g_real->xDlClose(g_real, handle);
}
int Randomness(sqlite3_vfs*, int n, char* out) {
    return g_real->xRandomness(g_real, n, out);
}
int Sleep(sqlite3_vfs*, int us) {
    return g_real->xSleep(g_real, us);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return g_real->xCurrentTime(g_real, out);
}
int GetLastError(sqlite3_vfs*, int n, char* out) {
    return g_real->xGetLastError(g_real, n, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_real->xCurrentTimeInt64(g_real, out);
}

}  // namespace

FaultVfs::FaultVfs() {
    // A non-null g_real doubles as the mark that another FaultVfs is alive. A second one would
    // find the wrapper as the default and forward to itself without end.
    if (g_real) std::abort();  // one at a time
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real) std::abort();
    g_methods = sqlite3_io_methods{3,
                                   Close,
                                   Read,
                                   Write,
                                   Truncate,
                                   Sync,
                                   FileSize,
                                   Lock,
                                   Unlock,
                                   CheckReservedLock,
                                   FileControl,
                                   SectorSize,
                                   DeviceCharacteristics,
                                   ShmMap,
                                   ShmLock,
                                   ShmBarrier,
                                   ShmUnmap,
                                   Fetch,
                                   Unfetch};
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    // Room for both objects: with a 16-byte WrappedFile and a real file of 120 bytes, SQLite
    // allocates 136 and real() starts at byte 16.
    g_vfs.szOsFile = static_cast<int>(sizeof(WrappedFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "munch-fault";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    g_armed = false;
    g_hits = 0;
    // Registered last, once the table is complete; the 1 makes it the default for connections that
    // name no VFS.
    sqlite3_vfs_register(&g_vfs, 1);
}

FaultVfs::~FaultVfs() {
    g_armed = false;
    sqlite3_vfs_unregister(&g_vfs);
    // Registering a VFS that is already known is allowed and just makes it the default again.
    sqlite3_vfs_register(g_real, 1);
    g_real = nullptr;
}

void FaultVfs::Arm(const Fault& fault) {
    g_fault = fault;
    // Counting restarts with each Arm, so hits() speaks of the current fault alone; Disarm leaves
    // the count readable.
    g_hits = 0;
    g_armed = true;
}

void FaultVfs::Disarm() {
    g_armed = false;
}

int FaultVfs::hits() const {
    return g_hits;
}

}  // namespace munch::test
