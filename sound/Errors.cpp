/*
 * Throws each error value inside an ESonoflexError for the front ends to word.
 */
#include "sound/Errors.h"

void Raise(TError Error) {
  throw ESonoflexError(std::move(Error));
}
