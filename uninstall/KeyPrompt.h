// The answer to a yes/no question, read key by key from standard input.
#pragma once

// Reads single keystrokes until one is Y, y, N or n and returns it; every
// other key is ignored. On a console each read switches off line input and
// echo and restores the console afterwards; from a pipe or file the bytes
// are read one by one the same way. Returns 0 at the end of the input (or
// when it cannot be read), which the caller treats as "no".
char ReadYesNoKey();
