// The one exception that crosses layers: a file the program had to create could not be.
// The window framework catches it around every handler and reports it in its stock
// stop-icon box naming the file; everything else flows back as results and texts.
#pragma once

#include <stdexcept>
#include <string>

struct FileError : std::runtime_error {
    FileError(std::string path, const std::string& what)
        : std::runtime_error(what), path(std::move(path)) {}
    std::string path;  // filesystem bytes, as given to the failed operation
};
