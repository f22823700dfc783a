// The one error that ends Halvex before or during start-up. Its text is the
// one-line reason written to standard error, so it reads as a sentence
// fragment without a trailing newline.
#pragma once

#include <stdexcept>
#include <string>

namespace halvex {

class CHalvexError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The port was taken by another program: the start lost to it, and a caller
// may try another port.
class CPortTakenError : public CHalvexError
{
public:
    using CHalvexError::CHalvexError;
};

// "<what>: <strerror(err)>", for failures of system calls.
std::string SystemErrorText(const std::string& what, int err);

} // namespace halvex
