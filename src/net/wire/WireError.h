#pragma once

#include <stdexcept>
#include <string>

namespace karvoth {

// Base of every error raised by the wire formats: senders and handlers catch
// this to abandon one message without losing anything else.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write that does not fit the fixed capacity of a package or message.
// Buffers never grow; the caller abandons the message.
class WireWriteOverflow : public WireError {
public:
    using WireError::WireError;
};

// A read past the end of a payload or message.
class WireReadPastEnd : public WireError {
public:
    using WireError::WireError;
};

// A frame whose length word is outside 1..20000, or a message that cannot be
// framed (empty or too long).
class WireFrameError : public WireError {
public:
    using WireError::WireError;
};

}  // namespace karvoth
