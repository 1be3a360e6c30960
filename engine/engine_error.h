#pragma once
#include <stdexcept>
#include <string>

namespace tally::engine {

// A failure reported by the dataframe engine; what() is the engine's own text.
class EngineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace tally::engine
