// Starting another program without waiting for it.
#pragma once

#include <string>
#include <vector>

// Starts program (a full path; on Windows also a bare name such as "notepad.exe", found where
// the system finds its own programs) with the given arguments as a process of its own and
// returns at once. On Linux it is started through an intermediate child that exits
// immediately, so it is never our child and leaves no zombie. True when the program was
// executed.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments);
