#pragma once

#include <string>

// Removes a file. True when it is gone afterwards (also when it never existed).
bool DeleteFile(const std::string& path);
