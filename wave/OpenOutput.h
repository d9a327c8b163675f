// Choosing the output stream: above the streams themselves, which know only their common part.
#pragma once

#include <memory>
#include <string>

#include "wave/OutputStream.h"
#include "wave/System.h"

// The stream Output names: a replacing file named Name, or standard output (then Name only
// names it in messages).
std::unique_ptr<TOutputStream> OpenOutput(const std::string& Name, TOutput Output,
                                          ISystem& System = RealSystem());
