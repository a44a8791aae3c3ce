#pragma once
// The program's folders that other system accounts may write (data/, template/, 报表/, 合同/,
// Databackup/) are hostile ground: a link or a special file planted there must never make the program
// write, truncate, change the mode of or remove a file elsewhere, nor hang it. Every file the program
// keeps or makes there by a fixed or guessable name goes through these calls.
#include <QString>

#include <functional>

#include <sys/statvfs.h>
#include <sys/types.h>

enum class KeptFileOpen {
  ReadWrite,          // read-write only
  ReadWriteElseRead,  // read-write, else read-only (enough for flock)
};

enum class KeptFileState {
  Opened,
  Missing,       // not there, and not created (or cannot be: a read-only folder)
  NotRegular,    // a link, a FIFO, a device, a folder, or a file with a second hard link (errno EMLINK)
  Inaccessible,  // there, but this account may not open it (errno tells)
};

// Opens a file kept by a fixed name (a lock, a list) without following a link, without blocking on a
// FIFO and close-on-exec, never truncating; the descriptor's own fstat then decides: only a regular
// file with one link is used. A missing file is created with `createMode` (set by fchmod, whatever the
// umask) when that is not 0. Returns the descriptor, or -1 with `*state` saying why (errno kept).
int OpenKeptFile(const QString& path, KeptFileOpen access, mode_t createMode, KeptFileState* state);

// "<what>不是普通文件，为安全起见没有使用，请删除它后重试：<path>"
QString NotRegularFileMessage(const QString& what, const QString& path);

// Makes a new file by a fixed or predictable name: whatever stands at the name (a file, a link, a
// FIFO) is unlinked first, then the file is created exclusively without following a link and given
// `mode` by fchmod (a share that takes no chmod leaves its own mode: see SetModeOfNewFile). Returns a
// write-only descriptor, or -1 with errno set.
int CreateFreshFile(const QString& path, mode_t mode);
// The same without the unlink: fails with EEXIST where anything stands at the name (names that must
// never be replaced, such as attachment copies and backups).
int CreateNewFile(const QString& path, mode_t mode);
// CreateFreshFile, closed again at once: for a library that then writes the (now empty, regular) file
// by its name. False with errno set when it cannot be made.
bool MakeFreshFile(const QString& path, mode_t mode);

// fchmod of a file the program has just made: a share that refuses it (ENOSYS, EOPNOTSUPP, EPERM:
// a FUSE view of a Windows share) leaves the file the mode it gives, which is not a failure. False
// with errno set on any other failure.
bool SetModeOfNewFile(int fd, mode_t mode);

// Removes a name with unlink: never follows a link, never touches a folder. A missing name counts
// as removed.
bool RemoveName(const QString& path);
// Renames `from` to `to` only when nothing stands at `to` (EEXIST otherwise). Where the file system
// takes neither the no-replace flag nor a hard link (a FUSE or network share), the final name is
// looked at and then renamed to. False with errno set.
bool RenameNoReplace(const QString& from, const QString& to);
// Tests: renameat2 with RENAME_NOREPLACE and link fail with these errors (0: the real calls).
void RefuseNoReplaceCallsForTests(int renameErrno, int linkErrno);
// Renames `from` over `to`; a link standing at `to` is replaced, never followed.
bool RenameReplacing(const QString& from, const QString& to);

// Whether anything stands at `path`: a file, a folder, a link (a dangling one too), a FIFO.
bool NameTaken(const QString& path);
// Whether a regular file (not a link to one) stands at `path`.
bool IsPlainFile(const QString& path);
// Whether a regular file with one link stands at `path`: a second name could stand for a file
// elsewhere.
bool IsSingleLinkFile(const QString& path);

// The bits a file created with `mode` gets under this process's umask, as open() would give them: for
// files the user saves (exports, contracts, backups), whose mode is then set by fchmod.
mode_t MaskedMode(mode_t mode);

// Opens a template the program only reads (a report or contract template) without following a link
// and without blocking on a FIFO; the descriptor's fstat must find a regular file, of any number of
// links (a snapshot of the folder made with hard links still prints: templates are replaced by
// rename, never written in place). Returns a read-only descriptor, or -1 with `*state` saying why.
int OpenTemplateFile(const QString& path, KeptFileState* state);
// "模板文件不是普通文件，为安全起见没有使用，请删除它并放回正确的模板后重试：<path>"
QString NotRegularTemplateMessage(const QString& path);

// Writes all of `bytes` to `fd` from where it stands, again after an interrupted write. False with
// errno set (ENOSPC where the system took nothing and said nothing).
bool WriteWhole(int fd, const QByteArray& bytes);

// How a finished file of a kind must end to be whole: anything, a PDF ("%%EOF", perhaps a line end
// after it), a ZIP (.xlsx, .docx: the end-of-central-directory record).
enum class FileEnd { Any, Pdf, Zip };

struct WorkFileOutcome {
  enum Kind {
    Saved,
    Failed,        // `error` tells why (0: not known)
    NoFdNames,     // /proc/self/fd could not be opened: no name of the descriptor to give a library
    Swapped,       // the work or the final name no longer held the program's file
  } kind = Failed;
  int error = 0;
  QString details;  // the library's and the system's text
};

// Writes `path` through a work file `.<name>.XXXXXX` the program makes in its folder (O_EXCL, no link
// followed, mode 0600 while written). `write` gets the descriptor and its kernel name
// "/proc/self/fd/N", the only name a library that opens by name is given; it answers false when it
// failed, with `*error` (the errno the library kept, else 0) and `*details` (its own text). After it
// the file gets `mode` by fchmod, is synced and must end as `end` says; then it is renamed to `path`
// (a link there is replaced, never followed), both names checked by lstat to hold the very file
// written. On any failure the work file (and a file the rename put at `path` that is not ours) is
// removed.
WorkFileOutcome WriteThroughWorkFile(const QString& path, mode_t mode, FileEnd end,
                                     const std::function<bool(int fd, const QString& fdName, int* error, QString* details)>& write);
// The sentence for a failed outcome: a full disk, a folder this account may not write, `swapped` +
// path for a swapped name, else `otherwise` + path; the system's and the library's text go to
// `*details`. "" when saved.
QString WorkFileFailure(const WorkFileOutcome& outcome, const QString& path, const QString& swapped, const QString& otherwise, QString* details);
// The sentence for a write into `folder` that failed with `error` when it names the cause (a full
// disk, a folder this account may not write), else "".
QString WriteFailureCause(int error, const QString& folder);
// The same with the exports' sentences ("导出文件在写入时被其他程序替换…", "无法写入文件：").
QString ExportFailure(const WorkFileOutcome& outcome, const QString& path, QString* details);

// Tests: the system calls behind these files, refused or watched (an empty function: the real call).
enum class WorkFileMoment { Made, BeforeRename };
struct FileCallsForTests {
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd, struct statvfs* st)> fstatvfs;
  std::function<int(const char* path, int flags)> openFdFolder;  // the open of /proc/self/fd
  std::function<QString(int fd)> fdName;                         // the name a library is given
  std::function<ssize_t(int fd, const void* data, size_t size)> write;  // WriteWhole's writes
  std::function<int(int fd)> fsync;                              // the work file's sync
  std::function<void(WorkFileMoment moment, const QString& workPath)> at;
};
void SetFileCallsForTests(FileCallsForTests calls);
