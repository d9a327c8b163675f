// The languages the program speaks: its messages, the batch program's help and the window.
#pragma once

enum class TLanguage { English, Russian };
