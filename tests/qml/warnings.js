.pragma library

// Every warning but one that Qt's animation clock prints on its own: when the
// last running animation ends while a pause (a style's fade-out delay, such as
// the scroll bar's) is about to begin, the clock stops its driver for the
// pause and then stops it once more on its queued clean-up, which warns that
// the driver is not running. Nothing is wrong and nothing the program does
// brings it about; the tests fail on any other warning.
var anyButQtClockNoise = /^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)/
