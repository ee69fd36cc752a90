// Reads a mail file with Python's email package, a decoder independent of ours.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

struct PythonReading {
    // Filled in this order from the script's output, each field ended there by a NUL byte, so a
    // value may itself hold line breaks.
    std::string fromName, fromAddress, to, cc, bcc, subject, charset, body, defects;  // UTF-8
};

inline PythonReading ReadWithPython(const std::string& file) {
    // The tests directory macro is a string literal joined at compile time; the file name is
    // wrapped in single quotes so the shell takes a path with blanks as one argument.
    std::string command = "python3 " MIRUNERO_TESTS_DIR "/decode_mail.py '" + file + "'";
    PythonReading reading;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run python3";
        return reading;
    }
    std::string output;
    char buffer[4096];
    // Reads until fread returns 0, at the end of the pipe or on an error, so the whole output is
    // collected before it is split.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // pclose returns the child's exit status, so a script that fails to parse the mail fails the
    // test even if it printed something.
    EXPECT_EQ(pclose(pipe), 0) << "python3 could not read " << file;
    std::string* fields[] = {&reading.fromName, &reading.fromAddress, &reading.to,
                             &reading.cc,       &reading.bcc,         &reading.subject,
                             &reading.charset,  &reading.body,        &reading.defects};
    std::size_t start = 0;
    for (std::string* field : fields) {
        // If the output has fewer NUL-ended pieces than there are fields, the remaining fields
        // stay empty; text after the last NUL is ignored.
        std::size_t end = output.find('\0', start);
        if (end == std::string::npos) break;
        *field = output.substr(start, end - start);
        start = end + 1;
    }
    return reading;
}
