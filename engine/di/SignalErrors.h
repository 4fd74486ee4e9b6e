#pragma once
// Errors of the signal bus. They are contract violations of the code that declares, subscribes
// or fires (a signal used before its declaration, a handler subscribed twice), so they are
// logic errors that name the signal.

#include <stdexcept>
#include <string>

namespace engine {

class SignalError : public std::logic_error {
public:
    SignalError(std::string signalName, const std::string& message)
        : std::logic_error(message), _signalName(std::move(signalName)) {}

    // The readable name of the signal type (see TypeName.h).
    [[nodiscard]] const std::string& SignalName() const { return _signalName; }

private:
    std::string _signalName;
};

// A signal was fired, subscribed or unsubscribed before any DeclareSignal for it.
class UndeclaredSignalError : public SignalError {
public:
    using SignalError::SignalError;
};

}  // namespace engine
