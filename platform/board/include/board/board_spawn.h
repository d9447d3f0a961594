// One way to start a child process, shared by the command runner and the
// simulator: standard input from /dev/null, every descriptor above standard
// error closed, no signal blocked or ignored.
#pragma once

#include <sys/types.h>

#include <string>

// True where posix_spawn can close the descriptors (glibc 2.34 and later);
// elsewhere BoardSpawn fails with ENOSYS and callers fork themselves.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define BB_SPAWN_CLOSEFROM 1
#endif

struct BoardSpawnSetup {
  int stdout_fd = -1;            // duplicated onto standard output, or -1
  std::string stdout_append;     // or a host file opened for appending (made 0644)
  bool stderr_to_stdout = false;
  std::string dir;               // working folder, or "" to keep the caller's
  bool new_group = false;        // a process group of its own (its id is the pid)
};

// Starts file with argv and env (null-terminated): 0 with *pid, or the
// error number.
int BoardSpawn(const std::string& file, char* const argv[], char* const env[], const BoardSpawnSetup& setup,
               pid_t* pid);
