#pragma once
#include <exception>

namespace recall::ui {

// Ends a window action without a message or a sound: thrown after a
// validation failure has already told the user what is wrong. The report
// frame's guard swallows it.
class SilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "silent abort"; }
};

} // namespace recall::ui
