/* Another program holding the database file, as an office's sqlcipher shell left open in a
 * transaction does: opens the file (keyed when a key is given, in pages of the given size), takes
 * BEGIN EXCLUSIVE, proves the key with a read, says "held" on its standard output and keeps the file
 * until its standard input ends. Usage: hold_database FILE [KEY [PAGE_SIZE]] */
#include <sqlcipher/sqlite3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, NULL, NULL, NULL) == SQLITE_OK; }

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  sqlite3* db = NULL;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) return 1;
  if (argc > 2 && argv[2][0]) {
    char* key = sqlite3_mprintf("PRAGMA key = %Q", argv[2]);
    const int keyed = run(db, key);
    sqlite3_free(key);
    if (!keyed) return 1;
    if (argc > 3) {
      char* pages = sqlite3_mprintf("PRAGMA cipher_page_size = %d", atoi(argv[3]));
      const int sized = run(db, pages);
      sqlite3_free(pages);
      if (!sized) return 1;
    }
  }
  if (!run(db, "BEGIN EXCLUSIVE") || !run(db, "select count(*) from sqlite_master")) return 1;
  fputs("held\n", stdout);
  fflush(stdout);
  while (getchar() != EOF) {
  }
  sqlite3_close(db);
  return 0;
}
