// The program's version, as the greeting, the window title and the headers
// of every written file show it.
#pragma once

// "Quorvel version 33.22    ": the name with the version, padded to the
// 25 characters the file headers reserve for it.
inline constexpr const char* version_text = "Quorvel version 33.22    ";
// The date of the version, shown by the greeting after the version text.
inline constexpr const char* version_date = "(02.11.99)";
// The short form of the window title.
inline constexpr const char* version_title = "Quorvel-33.22";
