// Loaded with LD_PRELOAD under a program of the tests: a file system (a FUSE or network share) that
// takes neither rename flags nor hard links, nor a change of mode (a FUSE view of a Windows share
// refuses chmod with EPERM). A plain rename still works.
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags) {
  (void)olddirfd, (void)oldpath, (void)newdirfd, (void)newpath, (void)flags;
  errno = EINVAL;
  return -1;
}

int link(const char* oldpath, const char* newpath) {
  (void)oldpath, (void)newpath;
  errno = EPERM;
  return -1;
}

int fchmod(int fd, mode_t mode) {
  (void)fd, (void)mode;
  errno = EPERM;
  return -1;
}
