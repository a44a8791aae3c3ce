#pragma once
// What every test of the program shares: scripted answers for message boxes and modal windows, a
// fresh copy of the shipped database in a temporary program folder, and a frozen clock.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <sys/types.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/SafeFiles.h"

class Connection;

// Records every message box and answers from a queue. With an empty queue it answers OK to
// OK-only boxes and No to questions, so a forgotten answer never says Yes to anything.
struct ScriptedResponder {
  std::vector<MessageRequest> messages;
  std::deque<int> answers;

  void install();
  void answer(int a) { answers.push_back(a); }
  // Forgets the boxes shown so far, then queues `a`.
  void answerAfresh(int a) { clear(); answer(a); }
  // The texts shown so far.
  QStringList texts() const;
  bool saw(const QString& text) const;
  void clear() { messages.clear(); }
};

// Records how often the program asked to end.
struct EndCatcher {
  int calls = 0;
  void install();
};

// Answers modal windows: each window goes to the queued handler; with none queued the window is
// rejected at once (as if closed) and recorded.
struct ModalScript {
  std::vector<QString> shown;  // object names (or titles) of the windows shown
  std::deque<std::function<int(QDialog*)>> handlers;
  void install();
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The program folder of this test (with a trailing "/").
  QString appDir() const;
  // Fixes today's date and time.
  void setNow(const QDateTime& at);
  // Logs in the reserved super administrator's state without the login window.
  void loginAsSuperAdmin();
  // Inserts one row of `values` under `columns`; the new row's id.
  static qint64 insertRow(const QString& table, const QStringList& columns, const QVariantList& values);
  // The rows of `table`, of those `where` picks where it is given.
  static qint64 count(const QString& table, const QString& where = QString(), const QVariantList& params = {});
  // Runs `action` with the real message boxes, pressing `key` on each one as it shows; the texts of
  // the boxes, in order. The scripted answers are back afterwards.
  QStringList pressOnRealMessageBoxes(const std::function<void()>& action, int key);

  QTemporaryDir dir_;
  ScriptedResponder responder_;
  EndCatcher ended_;
  ModalScript modal_;
};

// A test run as the super administrator, logged in without the login window.
class LoggedInTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    loginAsSuperAdmin();
  }
};

class DateBox;
class Grid;
class pbCommand;
// The texts of column `col` of the data rows of `g` (totals rows left out).
QStringList GridColumn(const Grid* g, int col);
// Makes the data row whose column `col` reads `text` current; false when there is none.
bool SelectGridRow(Grid* g, int col, const QString& text);
// How the clerk goes on after typing a date: Enter, the access key of `button` (Alt and its letter),
// a click on `button` with the focus still in the box, or nothing more (the date stays typed).
enum class Confirm { Enter, AccessKey, Click, None };
// Shows and activates the window of `box` (a modal window given to ModalScript is not shown yet),
// types `text` over the whole date in the box, goes on as `how` says, and lets a refusal said after
// the event come. False when the window cannot be made active.
bool TypeDateAndConfirm(DateBox* box, const QString& text, pbCommand* button, Confirm how);

// Path of the shipped database the build made.
QString ShippedDatabasePath();
// A fresh copy of the shipped database at `path`.
void CopyShippedDatabase(const QString& path);
// The database `from` copied to `to` in 1024-byte pages, as earlier versions wrote their files.
void WriteOldPageCopy(const QString& from, const QString& to, const QString& key);
// The page size of a keyed file, as a connection of the program reads it.
int FilePageSize(const QString& path, const QString& key);
// Runs a command-line tool (unzip, pdftotext, ...) and returns what it printed; "" when it does not
// finish within 30 seconds.
QString ToolOutput(const QString& program, const QStringList& args);
// Why a test cannot run on this machine: "" where the run-time tool it reads its results with
// (pdftotext, unzip, ...) is installed, else the tool and its package (scripts/test installs them).
QString MissingTool(const QString& program);
// The same for the SQLite ODBC driver, the tests' stand-in for SQL Server.
QString MissingSqliteOdbcDriver();
// Skips the test, naming what is missing, where `why` says something is.
#define VRN_SKIP_WITHOUT(why) \
  if (const QString vrnMissing = (why); !vrnMissing.isEmpty()) GTEST_SKIP() << vrnMissing.toStdString()

// A window of type W, loaded as the program loads it before showing it.
template <class W>
struct Loaded : W {
  Loaded() { this->Form_Load(); }
};

// Loads the list window `w` as its search for `text` (query mode 1) does.
template <class List>
void LoadSearch(List& w, const QString& text) { w.QueryMode = 1; w.QueryText = text; w.Form_Load(); }

// Whether `bytes` were written whole to the file at `path`, in place of what it held.
bool WriteFile(const QString& path, const QByteArray& bytes);
// What the file at `path` holds; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

// The permission bits (07777) of the file at `path`; -1 where it cannot be read.
int FileMode(const QString& path);

// Every entry of a folder (not below it) with what it holds, its mode, owner and size.
QStringList FolderState(const QString& folder);
// FolderState of `root` and of every folder below it (never through a link), one line each.
std::string TreeState(const QString& root);
// Moves the database file `name` to `real` and makes `name` a link to it, through the links `via`
// in turn (name -> via[0] -> ... -> real), as an administrator keeping the data elsewhere does. With
// `lastByAnotherAccount` the last link of the chain is given to uid 65534 (root only). False when
// any step fails.
bool LinkDatabase(const QString& name, const QStringList& via, const QString& real, bool lastByAnotherAccount = false);
// Whether a row that needs a link of another account cannot run here (only root can give one); it
// then says so, naming the row.
bool CannotLinkAsAnotherAccount(const char* row);
// Whether a symbolic link stands at `path`.
bool IsLink(const QString& path);
// Lets another system account reach `path`: search permission for others on this test process's own
// folders above it, up to its profile (made 0700), as on a program folder that two accounts share.
void LetOtherAccountsThrough(const QString& path);

// What another system account may plant at a name in a folder it shares with the program.
enum class Plant {
  LinkToOthersFile,  // a link to that account's private file (0600, owned by uid 65534 when run as root)
  DanglingLink,      // a link to a name in that account's folder where nothing is yet
  Fifo,              // a named pipe of mode 0444: whoever opens it waits for the other end
  HardLink,          // a second name of that account's private file: a plain file to lstat
};
inline constexpr Plant kEveryPlant[] = {Plant::LinkToOthersFile, Plant::DanglingLink, Plant::Fifo, Plant::HardLink};
const char* PlantText(Plant kind);

// Plants `kind` at `path`; a link (or the file a hard link names) lies in a folder of its own under
// `elsewhere`.
class PlantedName {
 public:
  PlantedName(Plant kind, const QString& path, const QString& elsewhere);
  // The other account's folder as it was planted: the linked file byte for byte, with its mode and
  // owner, and nothing made where a link points.
  ::testing::AssertionResult othersUntouched() const;
  // Whether the name still holds what was planted.
  bool stillPlanted() const;
  // The other account's folder (writable by every account, so a create through a link would succeed).
  const QString& folder() const { return folder_; }

  Plant kind;
  QString path;

 private:
  QString folder_;
  QStringList snapshot_;
};


// A file written through a work file (SafeFiles.h) under each fault another account or the system
// brings: a link swapped in at the work name as it is made and again just before the rename, a link
// planted at the final name (replaced by the rename, never written through), the chosen folder
// replaced by another account's link, another account's file at the final name in a sticky folder,
// no /proc/self/fd, a share refusing chmod (kept, with the final mode) or failing it, a full disk
// under the writer (lasting or transient) and at the sync, a failing disk (EIO) under the writer and
// at the sync, a folder this account may not write. `save` writes `path` and answers its sentence (""
// when saved) with the details; `whole` says whether a saved file holds what it should. A failure
// must leave nothing in the folder and nothing where a link pointed; a saved file has `mode`.
struct WorkFileSentences {
  QString swapped;    // + path, when a name was swapped
  QString otherwise;  // + path, a failure of no cause the user can act on
  WorkFileWriter writer;
  mode_t mode;  // the saved file's
};
// One of the program's file calls failing with `error`: WriteWhole's writes, the syncs or the chmods.
enum class FileCall { Write, Sync, Chmod };
FileCallsForTests FailingFileCall(FileCall call, int error);
void CheckWorkFileFaults(const QString& path, const std::function<QString(QString* details)>& save,
                         const std::function<bool(const QString& file)>& whole, const WorkFileSentences& says);

// Another process holding an exclusive flock on `path` (opened read-only, as any account can open a
// 0666 file): until this is destroyed, or for `seconds` when that is not negative. `pid` is -1 when
// the lock could not be taken.
struct FlockHolder {
  explicit FlockHolder(const QString& path, int seconds = -1);
  ~FlockHolder();
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  pid_t pid = -1;
};

// The tests' stand-in for SQL Server: the SQLite ODBC driver on the file `file`, given the system's
// tables and seed rows, waiting `timeoutMs` for a lock another connection holds (0: the driver's own).
std::shared_ptr<Connection> OdbcStandIn(const QString& file, int timeoutMs = 0);

// Another program holding the database file `path` in an exclusive transaction of its own, from its
// own process, as an office's sqlcipher shell left open does (in the program's process SQLite would
// report the lock by another path): until release() or the end of this object. `key` "" holds a
// plain SQLite file (the ODBC stand-in's). held() is false when the file could not be held.
class HeldDatabase {
 public:
  HeldDatabase(const QString& path, const QString& key);
  ~HeldDatabase() { release(); }
  HeldDatabase(const HeldDatabase&) = delete;
  HeldDatabase& operator=(const HeldDatabase&) = delete;
  bool held() const { return pid_ > 0; }
  void release();

 private:
  pid_t pid_ = -1;
  int input_ = -1;  // the holder's standard input: it lets the file go when this closes
};
