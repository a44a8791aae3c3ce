#pragma once
// Connection settings of this workstation, read at start-up from PJ_Sys row 1 of the local file.
#include <QString>

extern QString gSqlIp;
extern QString gDbInstance;
extern QString gDbPort;
extern QString gSqlName;
extern QString gSqlUser;
extern QString gSqlPass;
extern qint16 gDatabaseType;  // 0 the local file, 1 SQL Server
extern qint16 gMachineId;     // this workstation's number (its PJ_Jq row)
extern QString gDbPassword;   // key of the local file
// The program folder with a trailing "/": where data/, template/, 报表/ ... live.
extern QString gAppDir;

// Sets gAppDir to `dir` (a trailing "/" is added).
void SetAppDir(const QString& dir);
// Makes the folders the program writes into (data/, template/, 报表/, 合同/, Databackup/) where
// missing: only once the way to the database has been walked and passed, so nothing is made in a
// folder the start then refuses.
void MakeProgramFolders();
// The local database file, by the name the program is pointed at (data/data.pbb).
QString LocalDatabasePath();

// The file a database name leads to, and whether it may be used. The name is walked from "/" of the
// program folder's real path (the folder above the name's own) one component at a time, without
// following a link by name. An administrator may keep the data elsewhere and make the name, or a
// folder on its way, a link: a link is followed only when it belongs to root, to the owner of the
// folder that holds it, or to the account running the program (the kernel's own rule for links in
// shared folders); another account that may write data/ could otherwise point the name at a file of
// the clerk's; a followed link must also lie in a folder of root, of the program folder's owner or of
// that account. Where any link was followed, the real path is used by name for the whole run, so
// every folder above the real file's own must be one no other account may change.
struct DatabaseFile {
  enum Link {
    None,        // no link on the way (or nothing stands at the name yet)
    Followed,    // acceptable links on the way, ending at `real`
    Foreign,     // a link or folder another account may have made or may change: nothing is done there
    Dangling,    // acceptable links that lead nowhere
    NotRegular,  // it leads to a folder, a FIFO or a device
  };
  QString name;     // as given
  QString real;     // the file to open and replace: the name itself, or the physical path behind links
  Link link = None;
  QString refusal;  // why the name is not used, in the system's words ("" when it may be)
  // The file the walk found at `real`: every later open of it must find the same one.
  bool found = false;
  quint64 device = 0, inode = 0;
};
// Walks `name` the first time it is asked for in this run and gives the same answer after, so that
// every step of the run (opens, locks, work files, replaces) uses one real path. A name at which
// nothing stood yet, or whose links led nowhere, is walked again.
DatabaseFile ResolvedDatabaseFile(const QString& name);
// The walk's answer for `path` when it is a name walked in this run or the real file of one; false
// otherwise (a work file, a backup: opened as named).
bool WalkedDatabaseFile(const QString& path, DatabaseFile* file);
// "" while the real file of `file` is still the one the walk found (or none was found); else the
// refusal: it was swapped (for a link, say) while the program ran, and is not written through.
QString SwappedDatabaseFileMessage(const DatabaseFile& file);
// The sentence for a link or folder on the way to the database that is not used: + that path.
QString ForeignDatabasePathMessage(const QString& path);
// After the program itself renamed a new file over the real file `real` (compaction, restore,
// conversion): that file is the one later opens must find.
void DatabaseFileReplaced(const QString& real);
// The program let the local file go (it was found damaged): its next use walks the way again and
// takes whatever file stands there by then, if the walk passes.
void WalkLocalDatabaseAgain();
// Walks LocalDatabasePath() anew, as the start does; returns the refusal of a link or folder of
// another account, or of anything but a regular file at the end ("" otherwise: a chain that ends
// nowhere is said when the file is opened).
QString ResolveLocalDatabase();
// The real file behind LocalDatabasePath(): where SQLite opens it, its work files lie and replaces
// rename over it. The name itself when no link is on its way or it is not used.
QString LocalDatabaseRealPath();
