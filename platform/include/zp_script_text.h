// The quoted form of a text in an operator script (zp_backend.h lists the steps): a
// path, a typed text, a key or a transcript prefix that holds anything at all (a
// newline, a quote, a '#', blanks at either end, a leading '-') stays one argument of
// one step and never becomes a step of its own.
//
//   "TEXT"   the bytes between the quotes, with these escapes:
//            \"  a quote        \\  a backslash
//            \n  line feed      \r  carriage return     \t  tab
//            \xHH  the byte HH (two hex digits, 01 to FF)
//            Any other backslash, \x00, or no closing quote makes the step malformed.
//            Between the quotes '#' starts no comment.
//
// Both sides of the form live here, so that a program writing a script (the engine's
// unattended restore) writes exactly what the runner reads.
#pragma once
#include <stddef.h>

// Writes text[0, length) in the quoted form into out (room bytes, NUL-terminated when
// room > 0, cut short when it does not fit). Returns the length of the whole quoted
// form without the NUL (at most 4 * length + 2), whether or not it fitted; 0 when the
// text holds a NUL byte, which no script text can stand for.
size_t QuoteScriptText(const char *text, size_t length, char *out, size_t room);

// Reads the quoted text at the start of s[0, length): the bytes it stands for go to
// out (room bytes; length is always enough) and their count to *textLength. Returns
// how many bytes of s it takes, both quotes included; 0 when s does not start with a
// whole, well-formed quoted text (nothing is promised about out then).
size_t ReadScriptText(const char *s, size_t length, char *out, size_t room, size_t *textLength);
