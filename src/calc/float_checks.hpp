#pragma once
// Floating-point faults as exceptions. The arithmetic checks its own results
// instead of unmasking FPU traps, so no process-wide state can be tripped by
// Qt, the C library or a test harness.

#include <stdexcept>

namespace kongju {

// Base of the three faults; what() is the exact text the user sees.
class FloatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FloatDivisionByZero : public FloatError {
public:
    FloatDivisionByZero() : FloatError("Floating point division by zero") {}
};

class FloatInvalidOperation : public FloatError {
public:
    FloatInvalidOperation() : FloatError("Invalid floating point operation") {}
};

class FloatOverflow : public FloatError {
public:
    FloatOverflow() : FloatError("Floating point overflow") {}
};

// Operands are finite throughout: every function here throws before an
// infinity or NaN could leave it.

// Result of an extended operation on finite operands; throws FloatOverflow
// when it left the extended range.
long double Checked(long double result);

// a / b in extended precision. b == 0 throws FloatDivisionByZero, or
// FloatInvalidOperation when a is 0 too.
long double Divide(long double a, long double b);

// Rounds to nearest single (ties to even); throws FloatOverflow beyond FLT_MAX.
float ToSingle(long double value);

// Rounds to nearest double (ties to even); throws FloatOverflow beyond DBL_MAX.
double ToDouble(long double value);

}  // namespace kongju
