// The wording of every error, in English and Russian: one place that the window and the batch
// program share, each showing the words in its own way (a box, a line on standard error).
#pragma once

#include <string>

#include "messages/Language.h"
#include "sound/Errors.h"

// How the messages the user has always seen ("Cannot open file PATH", "Stream read error", ...)
// are worded: as they always were, in either language (the window), or in the language like
// every other text (the batch program).
enum class TClassicTexts { AsAlways, Translated };

// The error's message: one line.
std::string ErrorMessage(const TError& Error, TLanguage Language,
                         TClassicTexts Classic = TClassicTexts::AsAlways);
// Why, in a few words (the system's error, the size asked for, the chunk and offset), written to
// follow a colon; empty when the message says it all.
std::string ErrorReason(const TError& Error, TLanguage Language);
// The system's error code in words: our own short Russian table of the usual ones, and the C
// library's English text.
std::string SystemErrorText(int Code, TLanguage Language);
