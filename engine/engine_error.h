#pragma once
#include <stdexcept>
#include <string>

namespace tally::engine {

// A failure reported by the dataframe engine; what() is the engine's own text.
class EngineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The disk of the engine's temporary folder is full: the engine cannot go on
// with this statement, nor with any other that needs room there.
class TemporarySpaceError : public EngineError {
  public:
    using EngineError::EngineError;
};

} // namespace tally::engine
