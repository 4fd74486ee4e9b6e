#pragma once
// A failure at the boundary to the Java VM: a class, field or method that is missing, an object
// that is null, or an exception thrown by Java code (its description is in the message). Whoever
// throws this has already cleared the pending Java exception, so the thread can keep using JNI.

#include <stdexcept>

namespace platform {

class JniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform
