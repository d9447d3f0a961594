// Path text helpers: plain text work on paths, no file system access.
#pragma once

#include <string>

// Removes doubled slashes, "." and ".." (never above "/" of an absolute path).
std::string NormalizePath(const std::string& path);

// The folder part ("/a/b" of "/a/b/c"; "." without a slash; "/" for "/c").
std::string PathDir(const std::string& path);

// The part after the last slash.
std::string PathBase(const std::string& path);

// True when the normalized path is dir or lies below it.
bool PathIsUnder(const std::string& path, const std::string& dir);
