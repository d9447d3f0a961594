// Listening TCP sockets of the board's servers.
//
// On the board a server listens on the named interface's IPv4 address (all
// addresses for an empty name). A development machine never listens beyond
// its own loopback: without a board root the server gets 127.0.0.1 and its
// port; under a board root it gets 127.0.0.1 and a port the kernel picks, and
// the board file "/sim/net/tcp/<port>" tells where the board port went
// ("127.0.0.1:41234"), so that parallel boards never meet and no privilege is
// needed for ports below 1024. One board port has one listener at a time,
// also under a root.
#pragma once

#include <string>

// Folder of the published ports under a board root, and the file of one port.
extern const char kBoardNetTcpDir[];  // "/sim/net/tcp"
std::string BoardNetTcpFile(int port);

// A listening, non-blocking, close-on-exec TCP socket for the board port
// (1-65535) with the given backlog: the descriptor, or -1 (errno: EADDRINUSE
// when the port has a listener, ENODEV when the interface has no IPv4
// address, EINVAL for a bad port; logged).
int BoardListenTcp(const std::string& interface, int port, int backlog);

// Closes a descriptor of BoardListenTcp; under a board root the port's file
// is removed and the port is free again. 1, or -1 for a descriptor that is
// not open.
int BoardCloseListen(int fd, int port);

// Under a board root: the host address ("127.0.0.1:41234") where the board
// port listens, read from its file. 1, or 0 when the port is not published.
int BoardNetTcpAddress(int port, std::string* address);

// Under a board root the simulator keeps the IPv4 address of each simulated
// interface that has one in "/sim/netif/<name>" (one dotted line).
extern const char kBoardNetIfDir[];  // "/sim/netif"
std::string BoardNetIfFile(const std::string& ifname);

// The IPv4 address of an interface as dotted text: 1, or -1 (no such
// interface, no address, or a name outside [A-Za-z0-9._-]{1,15}). On the board
// the kernel's answer (SIOCGIFADDR); under a root only the simulated
// interfaces ("/sys/class/net/<name>" of the root), the host is never asked;
// without a root the host's answer.
int BoardInterfaceAddress(const std::string& ifname, std::string* dotted);
