#pragma once
// The error of the content system's own steps: a rebuild that cannot make an object, a
// serialization that cannot write a photo, an object template that lacks the component the
// generator expects. The message names the record, template or photo involved.

#include <stdexcept>
#include <string>

namespace trelk {

class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace trelk
