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
// file with one link is used. Where the open itself fails, lstat of the name decides: anything but a
// regular file (a FIFO or device this account may not open among them) is NotRegular, so only a
// regular file is ever said to be one this account cannot open. A missing file is created with `createMode` (set by fchmod, whatever the
// umask) when that is not 0. Returns the descriptor, or -1 with `*state` saying why (errno kept).
int OpenKeptFile(const QString& path, KeptFileOpen access, mode_t createMode, KeptFileState* state);

// "<what>不是普通文件，为安全起见没有使用，请删除它后重试：<path>"
QString NotRegularFileMessage(const QString& what, const QString& path);

// Makes a new file by a name that must never be replaced (an attachment copy): created exclusively
// without following a link, failing with EEXIST where anything stands at the name, and given `mode`
// by fchmod (a share that takes no chmod leaves its own mode: see SetModeOfNewFile). Returns a
// write-only descriptor, or -1 with errno set.
int CreateNewFile(const QString& path, mode_t mode);
// A work file by a fixed or predictable name that becomes a file of `finalMode` (a database's copy, a
// backup's part): whatever stands at the name (a file, a link, a FIFO) is unlinked first, then the
// file is created exclusively without following a link, with `finalMode`, and narrowed to 0600 while
// it is written by a later fchmod. A share that refuses chmod but keeps the mode a file is created with so
// leaves the final mode, never 0600. The caller gives the final mode (SetModeOfNewFile) when the file
// is whole. Returns a read-write descriptor, or -1 with errno set.
int CreateWorkFile(const QString& path, mode_t finalMode);
// CreateWorkFile, closed again at once: for a library that then writes the (now empty, regular) file
// by its name. False with errno set when it cannot be made.
bool MakeWorkFile(const QString& path, mode_t finalMode);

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

// fsync of a file the program wrote; a device that takes no sync (EINVAL) has nothing to lose. False
// with errno set.
bool SyncWritten(int fd);

// Gives a work file of ours (CreateWorkFile, MakeWorkFile) its final mode `mode` and, with `owner`,
// the owner and group of the file it replaces (where the system allows it: else its group alone; a
// refusal is ignored), and syncs it; a link or anything but a regular file at the name is not used.
// False with errno set.
bool FinishFile(const QString& path, mode_t mode, const struct stat* owner = nullptr);
// Syncs a folder, so a rename in it lasts; a folder that takes no sync has nothing to lose.
void SyncFolder(const QString& path);

// How a finished file of a kind must end to be whole: anything, a PDF ("%%EOF", perhaps a line end
// after it), a ZIP (.xlsx, .docx: the end-of-central-directory record).
enum class FileEnd { Any, Pdf, Zip };

// The walk of a path on whose way another account may have put links: from "/", one component at a
// time, with openat(O_PATH|O_NOFOLLOW) from the folder before it, never resolving a name by the
// kernel's own rules. A link is followed only when it belongs to root, to the owner of the folder
// that holds it, or to the account running the program (the kernel's own rule for links in shared
// folders); a `..` in a link's target is the physical parent.
struct PathWalkRules {
  // A followed link must also lie in a folder owned by root, this account or `programOwner`.
  bool linksInTrustedFoldersOnly = false;
  // Where a link was followed, every folder above the end's own folder must be one no other account
  // may change (no group or other write bit unless sticky; owned by root, this account or
  // `programOwner`): the real path is then used by name.
  bool fixedFoldersAfterLinks = false;
  uid_t programOwner = static_cast<uid_t>(-1);
};
enum class WalkEnd { File, Folder };
struct WalkedPath {
  enum Outcome {
    Found,      // the end is there, of the kind asked for
    NotThere,   // the end, or a folder on its way, is not there or cannot be entered (`error`)
    Foreign,    // `at`: a link that may not be followed, or a folder others may change
    Dangling,   // followed links that lead nowhere, or loop
    WrongKind,  // the end is not of the kind asked for (a file: a regular one)
  } outcome = NotThere;
  QString real;         // the physical path of the end (or where it would be)
  QString at;           // the refused link or folder
  bool followed = false;
  int error = 0;
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;  // of the end
};
// Walks the absolute `path`. Where `endFd` is given and the end was found, it gets a descriptor of
// the very file or folder the walk judged (the caller closes it): a folder's O_PATH, a file's opened
// read-only (without following a link or waiting on a FIFO); -1 with `error` set for a file this
// account may not read.
WalkedPath WalkPath(const QString& path, WalkEnd end, const PathWalkRules& rules, int* endFd = nullptr);
// The physical path of an existing folder and its owner, as the kernel resolves it; false when it is
// not there.
bool PhysicalFolder(const QString& folder, QString* real, uid_t* owner);
// "数据库文件的路径中有其他系统账户建立的链接或可被其他账户改动的文件夹，为安全起见没有使用，请让管理员检查：" + path
QString ForeignPathMessage(const QString& path);

struct WorkFileOutcome {
  enum Kind {
    Saved,
    Failed,        // `error` tells why (0: not known)
    NoFdNames,     // /proc/self/fd could not be opened: no name of the descriptor to give a library
    Swapped,       // the work or the final name no longer held the program's file
    Foreign,       // `at`: a link or folder on the way to the folder that is not followed
    Occupied,      // another account's file stands at the final name in a sticky folder
  } kind = Failed;
  int error = 0;
  QString details;  // the library's and the system's text
  QString at;
};

// How the library of a save writes its work file.
enum class WorkFileWriter {
  Descriptor,  // the program writes the descriptor itself (WriteWhole): no /proc needed
  KernelName,  // the library opens "/proc/self/fd/N", the kernel's name of the work file
  Pipe,        // the library opens the kernel's name of a pipe whose other end the program writes
               // into the work file, so the cause of a failed write is the program's own
};

// Writes `path` through a work file `.<name>.vrn-XXXXXX` the program makes in its folder (O_EXCL, no
// link followed; made with `mode` and narrowed to 0600 while written; the name's stem shortened, in
// whole characters, to fit 255 bytes). The folder is reached by WalkPath: a link another account made
// on its way is never followed. `write` gets the descriptor and, as `writer` says, the name a library
// that opens by name is given; it answers false when it failed, with `*error` (the errno the library
// kept, else 0) and `*details` (its own text). After it the file gets `mode` by fchmod, is synced and
// must end as `end` says; then it is renamed to `path` (a link there is replaced, never followed),
// both names checked by lstat to hold the very file written. On any failure the work file (and a file
// the rename put at `path` that is not ours) is removed.
WorkFileOutcome WriteThroughWorkFile(const QString& path, mode_t mode, FileEnd end, WorkFileWriter writer,
                                     const std::function<bool(int fd, const QString& fdName, int* error, QString* details)>& write);
// The same for bytes the program already holds (a contract, a template): written by the program.
WorkFileOutcome WriteBytesThroughWorkFile(const QString& path, mode_t mode, FileEnd end, const QByteArray& bytes);
// The work file's name for the final name `finalName` and six random characters.
QByteArray WorkFileName(const QByteArray& finalName, const QByteArray& random);
// Whether `name` has the form of a work file whose final name ends in one of `suffixes` (without the
// dot, any case).
bool IsWorkFileName(const QString& name, const QStringList& suffixes);
// The sentence for a failed outcome: a full disk, a folder this account may not write, `swapped` +
// path for a swapped name, a foreign link on the way, another account's file at the name, else
// `otherwise` + path; the system's and the library's text go to
// `*details`. "" when saved.
QString WorkFileFailure(const WorkFileOutcome& outcome, const QString& path, const QString& swapped, const QString& otherwise, QString* details);
// The one reading of the errno of a file step that failed (a backup, a restore, a compaction, the
// tool's copies, an export): ENOSPC and EDQUOT a full disk; EROFS, EACCES and EPERM `denied` (a
// read-only folder or file, a folder this account may not write); anything else (EIO from a write, a
// sync or a chmod among them) `otherwise`. The system's text belongs in the details.
QString FileErrorSentence(int error, const QString& denied, const QString& otherwise);
// "磁盘空间不足，本次操作没有保存任何数据。"
QString DiskFullMessage();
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
  std::function<int(int fd)> fsync;                              // the syncs of work files and copies
  std::function<void(WorkFileMoment moment, const QString& workPath)> at;
};
void SetFileCallsForTests(FileCallsForTests calls);
