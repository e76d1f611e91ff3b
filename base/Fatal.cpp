/*
 * Throws the message as a FatalError, which keeps its own copy.
 */
#include "base/Fatal.h"

void fatal(const char* message) {
    throw FatalError(message);
}
