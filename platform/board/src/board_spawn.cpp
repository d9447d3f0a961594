/*
 * Starts a program with posix_spawn, with clean descriptors and signals, and returns 0 or an error
 * number instead of setting errno; builds without BB_SPAWN_CLOSEFROM get ENOSYS.
 */
#include "board/board_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

int BoardSpawn(const std::string& file, char* const argv[], char* const env[], const BoardSpawnSetup& setup,
               pid_t* pid) {
#ifdef BB_SPAWN_CLOSEFROM
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (setup.stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, setup.stdout_fd, STDOUT_FILENO);
  } else if (!setup.stdout_append.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup.stdout_append.c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT, 0644);
  }
  // The actions run in the order added, so stderr follows stdout only after stdout has its target.
  if (setup.stderr_to_stdout) posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (!setup.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.dir.c_str());
  // Has to be last: closing earlier would take away stdout_fd before it is copied.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals survive an exec, so both are reset for the child.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (setup.new_group) {
    // Group 0 makes the child the leader of a new group numbered like its pid.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  int err = posix_spawn(pid, file.c_str(), &actions, &attr, argv, env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return err;
#else
  (void)file;
  (void)argv;
  (void)env;
  (void)setup;
  (void)pid;
  return ENOSYS;
#endif
}
